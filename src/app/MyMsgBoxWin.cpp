#include "app/MyMsgBoxWin.h"

#include "app/WindowKit.h"

#include <QLabel>
#include <QPushButton>

QPointer<MyMsgBoxWin> MyMsgBoxWin::s_instance;

namespace {
// The window as laid out: its size, the text's box and OK's top edge.
const QSize kSize(382, 137);
const QRect kText(88, 41, 266, 76);
constexpr int kButtonTop = 105;
} // namespace

MyMsgBoxWin* MyMsgBoxWin::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new MyMsgBoxWin(parent);
    return s_instance;
}

MyMsgBoxWin* MyMsgBoxWin::existing() { return s_instance; }

void MyMsgBoxWin::ShowMessage(const QString& text, QWidget* parent)
{
    MyMsgBoxWin* w = instance(parent);
    // A window that holds the person (a modal one) blocks every window that
    // is not its own: the message goes over it, to be read and closed there.
    if (parent && w->parentWidget() != parent
        && parent->window()->windowModality() != Qt::NonModal)
        w->setParent(parent, w->windowFlags());
    w->MyMsgBoxText->setText(text);
    w->fitText();
    w->show();
    w->raise();
    w->activateWindow(); // so Return and Escape reach it
}

MyMsgBoxWin::MyMsgBoxWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName("MyMsgBoxWin");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(kSize);

    Canvas1 = WindowKit::MakeIconCanvas(this, "Canvas1", 20, 41, 48, 48);

    MyMsgBoxText = new QLabel(this);
    MyMsgBoxText->setObjectName("MyMsgBoxText");
    MyMsgBoxText->setGeometry(kText);
    // Messages may quote replies of the radio: shown as they are, never as markup.
    MyMsgBoxText->setTextFormat(Qt::PlainText);
    MyMsgBoxText->setWordWrap(true);
    MyMsgBoxText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = MyMsgBoxText->font();
    bold.setBold(true);
    MyMsgBoxText->setFont(bold);

    PushButton1 = new QPushButton("OK", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(274, kButtonTop, 80, 20);
    // Both keys a user tries close the message: Escape (through reject())
    // and Return (the default button).
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);

    Event_Open();
}

void MyMsgBoxWin::Event_Open() { WindowKit::SetPushButtonHeights(this); }

void MyMsgBoxWin::fitText()
{
    // A message longer than the box (a lost link names the device or the
    // adapter and what to do) is never cut off: the box grows to hold it
    // and OK goes under it.
    const int needed = MyMsgBoxText->fontMetrics()
                           .boundingRect(QRect(0, 0, kText.width(), 10000), int(Qt::TextWordWrap),
                                         MyMsgBoxText->text())
                           .height();
    if (needed <= kText.height()) {
        MyMsgBoxText->setGeometry(kText);
        PushButton1->move(PushButton1->x(), kButtonTop);
        resize(width(), kSize.height());
        return;
    }
    MyMsgBoxText->setGeometry(kText.x(), kText.y(), kText.width(), needed);
    const int buttonTop = kText.y() + needed + 8;
    PushButton1->move(PushButton1->x(), buttonTop);
    resize(width(), buttonTop + PushButton1->height() + 12);
}

void MyMsgBoxWin::PushButton1_Action() { close(); }

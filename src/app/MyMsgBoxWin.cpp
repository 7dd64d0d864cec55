#include "app/MyMsgBoxWin.h"

#include "app/WindowKit.h"

#include <QLabel>
#include <QPushButton>

QPointer<MyMsgBoxWin> MyMsgBoxWin::s_instance;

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
    w->MyMsgBoxText->setText(text);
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
    resize(382, 137);

    Canvas1 = WindowKit::MakeIconCanvas(this, "Canvas1", 20, 41, 48, 48);

    MyMsgBoxText = new QLabel(this);
    MyMsgBoxText->setObjectName("MyMsgBoxText");
    MyMsgBoxText->setGeometry(88, 41, 266, 76);
    // Messages may quote replies of the radio: shown as they are, never as markup.
    MyMsgBoxText->setTextFormat(Qt::PlainText);
    MyMsgBoxText->setWordWrap(true);
    MyMsgBoxText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = MyMsgBoxText->font();
    bold.setBold(true);
    MyMsgBoxText->setFont(bold);

    PushButton1 = new QPushButton("OK", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(274, 105, 80, 20);
    // Both keys a user tries close the message: Escape (through reject())
    // and Return (the default button).
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(true);
    connect(PushButton1, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);

    Event_Open();
}

void MyMsgBoxWin::Event_Open() { WindowKit::SetPushButtonHeights(this); }

void MyMsgBoxWin::PushButton1_Action() { close(); }

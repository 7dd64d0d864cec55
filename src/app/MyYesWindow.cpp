/*
 * Asks a yes-or-cancel question with the caller's heading and text, in a window that carries the
 * program's menu bar, and returns the answer as a bool. The answer travels through the shared
 * DialogResults::m_MyYesWindowResponse: construction clears it, the Yes button sets it, and Ask
 * reads it once the Prompter's exec has returned. All other ways of closing thus count as Cancel.
 * The controls sit in Body, which the layout places below the menu bar, so their design
 * coordinates hold whatever the bar's height.
 */
#include "app/MyYesWindow.h"

#include "app/DialogResults.h"
#include "app/MenuBar1.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The design size leaves out the menu bar and so describes Body, not the whole window.
constexpr int kDesignWidth = 509;
constexpr int kDesignHeight = 185;
constexpr int kButtonTop = 157;
constexpr int kButtonHeight = 20;
}

MyYesWindow::MyYesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName("MyYesWindow");
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Body = new QWidget(this);
    Body->setObjectName("Body");
    Body->setMinimumSize(0, 0);
    layout->addWidget(Body);

    GroupBox1 = new QGroupBox(Body);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(7, 24, 495, 121);

    // Children of the group box: the design gives window coordinates.
    const QPoint box = GroupBox1->pos();
    LabelText2 = new QLabel(GroupBox1);
    LabelText2->setObjectName("LabelText2");
    // The group box stands at 7, 24, so the design's 80, 89 becomes 73, 65 inside it.
    LabelText2->setGeometry(80 - box.x(), 89 - box.y(), 410, 48);

    LabelText = new QLabel(GroupBox1);
    LabelText->setObjectName("LabelText");
    LabelText->setGeometry(80 - box.x(), 39 - box.y(), 410, 48);
    QFont bold = LabelText->font();
    bold.setBold(true);
    // 14 points of a 72-dpi design: as pixels the heading's two lines fit
    // the label's design size, so the question is never cut off.
    bold.setPixelSize(14);
    LabelText->setFont(bold);

    for (QLabel* l : {LabelText2, LabelText}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    Canvas1 = WindowKit::MakeIconCanvas(GroupBox1, "Canvas1", 14 - box.x(), 39 - box.y(), 48, 48);

    YesButton = new QPushButton("Yes", Body);
    YesButton->setObjectName("YesButton");
    YesButton->setGeometry(318, kButtonTop, 80, kButtonHeight);

    CancelButton = new QPushButton("Cancel", Body);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(410, kButtonTop, 80, kButtonHeight);

    // Neither is the default button; Escape means Cancel (reject()).
    for (QPushButton* b : {YesButton, CancelButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(YesButton, CancelButton);

    connect(YesButton, &QPushButton::clicked, this, &MyYesWindow::YesButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &MyYesWindow::CancelButton_Action);

    // The layout must already exist here: attach() hangs the bar into it, and the height is read
    // back from it below to enlarge the window by that much.
    MenuBar1::instance().attach(this);
    const int barHeight = layout->menuBar() ? layout->menuBar()->sizeHint().height() : 0;
    resize(kDesignWidth, kDesignHeight + barHeight);
    layout->activate(); // Body gets its place now, not only when shown
    // Body is watched rather than the dialog because the buttons are its children and its height
    // excludes the bar.
    Body->installEventFilter(this);

    Event_Open();
}

bool MyYesWindow::Ask(const QString& heading, const QString& text, QWidget* parent)
{
    MyYesWindow w(parent);
    w.LabelText->setText(heading);
    w.LabelText2->setText(text);
    Prompter::instance().exec(&w);
    return DialogResults::m_MyYesWindowResponse;
}

// The flag is shared by all windows of this class, so constructing another one before the answer
// is read would wipe it.
void MyYesWindow::Event_Open() { DialogResults::m_MyYesWindowResponse = false; }

void MyYesWindow::Event_Activate() { CancelButton->setFocus(Qt::ActiveWindowFocusReason); }

void MyYesWindow::YesButton_Action()
{
    DialogResults::m_MyYesWindowResponse = true;
    done(QDialog::Accepted);
}

// Nothing is stored, since the flag is still false from construction; the same holds for Escape
// and the close box.
void MyYesWindow::CancelButton_Action() { done(QDialog::Rejected); }

bool MyYesWindow::event(QEvent* e)
{
    const bool r = QDialog::event(e);
    // Runs after the base class has handled the event, so Cancel ends up with the focus each time
    // the window becomes active, even if Yes had it before.
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return r;
}

void MyYesWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Also when the desktop does not activate the window on its own.
    CancelButton->setFocus(Qt::OtherFocusReason);
}

// Only observes: the event still goes on to Body.
bool MyYesWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Body && e->type() == QEvent::Resize)
        placeButtons();
    return QDialog::eventFilter(watched, e);
}

void MyYesWindow::placeButtons()
{
    // The buttons keep their distance from the bottom edge; nothing else moves.
    const int top = Body->height() - (kDesignHeight - kButtonTop);
    // The tops stay 185 - 157 = 28 pixels above Body's bottom edge: a Body 285 high puts them at
    // 257.
    YesButton->move(YesButton->x(), top);
    CancelButton->move(CancelButton->x(), top);
}

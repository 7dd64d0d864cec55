// The Command Tester and Terminal pages' wiring: the controls handed to the
// terminal area's CommandTesterPage and TerminalPage, their signals
// connected to the window's handlers, and each handler forwarded to its
// page in one line.
#include "mainwindow/Window1.h"

#include "mainwindow/FieldEvents.h"
#include "terminal/CommandTesterPage.h"
#include "terminal/TerminalPage.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>

// Builds the two page objects from structs of pointers to the window's controls and state, then
// leads every signal through a Window1 handler that hands it to the page owning the work. The
// pages hold no copies of the flags, mode and memory lists: they get addresses of the window's
// members, so a change on either side is seen by both. The controls, timers and links must exist
// before attachTerminalPages runs, and it must run before any forwarder below is called, since
// none of them tests its page pointer.
void Window1::attachTerminalPages()
{
    CommandTesterPageControls t;
    t.window = this;
    t.TesterField = TesterField;
    t.TesterTermField = TesterTermField;
    t.ClearTextButton = ClearTextButton;
    t.CommandMacroButton = CommandMacroButton;
    t.DisplayStatus = DisplayStatus;
    t.DataIO1 = DataIO1;
    t.mCommandMacroCommandText = &mCommandMacroCommandText;
    // Inside Window1 the plain name CommandTesterPage is a tab index, the one Event_KeyDown
    // compares with m_TabPanel; the leading :: reaches the class instead.
    m_testerPage = std::make_unique<::CommandTesterPage>(t);

    TerminalPageControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.DisplayStatus = DisplayStatus;
    c.CWButton = CWButton;
    c.RTTYButton = RTTYButton;
    c.PSKButton = PSKButton;
    c.OutputText = OutputText;
    c.InputText = InputText;
    c.TransmitButton = TransmitButton;
    c.CWModeText = CWModeText;
    c.EditMemoriesButton = EditMemoriesButton;
    c.ClearButton = ClearButton;
    c.OptionsButton = OptionsButton;
    c.MemButton = MemButton;
    c.AutoscrollCB = AutoscrollCB;
    c.TerminalTimer = TerminalTimer;
    c.TerminalKeyboardTimer = TerminalKeyboardTimer;
    c.TerminalTBtimer = TerminalTBtimer;
    c.DataIO1 = DataIO1;
    c.NetworkSocket = NetworkSocket;
    // Event_Open keeps this flag raised until its last lines, so through the pointer the page can
    // tell a change made by the opening from one made by the user.
    c.mStartup = &mStartup;
    c.mEditingMacros = &mEditingMacros;
    c.m_TerminalActive = &m_TerminalActive;
    c.m_controlpressed = &m_controlpressed;
    c.m_keypressed = &m_keypressed;
    c.dKeyCodes = &dKeyCodes;
    // Read as in applyTerminalSettings: 0 is CW, 1 is RTTY and any other value is PSK. The mode
    // and the three pairs of lists below belong together.
    c.m_DataMode = &m_DataMode;
    c.m_editmode = &m_editmode;
    c.mCWmemoriesButtonText = &mCWmemoriesButtonText;
    c.mCWmemoriesCommandText = &mCWmemoriesCommandText;
    c.mRTTYmemoriesButtonText = &mRTTYmemoriesButtonText;
    c.mRTTYmemoriesCommandText = &mRTTYmemoriesCommandText;
    c.mPSKmemoriesButtonText = &mPSKmemoriesButtonText;
    c.mPSKmemoriesCommandText = &mPSKmemoriesCommandText;
    // Takes the tester page by reference, so that page has to be made first; swapping the two
    // blocks would dereference an empty pointer.
    m_terminalPage = std::make_unique<::TerminalPage>(c, *m_testerPage);

    // Raised by setCurrentIndex in code as well as by a click, so the tab chosen in Event_Open
    // arrives here while mStartup is still true. Choosing the tab already in front raises nothing.
    connect(TabPanel1, &QTabWidget::currentChanged, this, [this] { TabPanel1_Change(); });
    connect(TerminalTimer, &QTimer::timeout, this, &Window1::TerminalTimer_Action);
    connect(TerminalTBtimer, &QTimer::timeout, this, &Window1::TerminalTBtimer_Action);
    connect(TerminalKeyboardTimer, &QTimer::timeout, this, &Window1::TerminalKeyboardTimer_Action);
    // The link's waits emit readyRead from inside radio operations; queued,
    // these handlers run only once the event loop has them.
    connect(Serial1, &QIODevice::readyRead, this, &Window1::Serial1_DataAvailable,
            Qt::QueuedConnection);
    connect(NetworkSocket, &QIODevice::readyRead, this, &Window1::NetworkSocket_DataAvailable,
            Qt::QueuedConnection);
    connect(NetworkSocket, &QTcpSocket::connected, this, &Window1::NetworkSocket_Connected);

    auto* fields = new FieldEvents(this);
    fields->onKey(TesterField,
                  [this](QKeyEvent* e) { return TesterField_KeyDown(FieldEvents::keyText(e)); });
    // Event_KeyDown skips this area while it has the focus, so a shortcut pressed in it is handled
    // here and not a second time there.
    fields->onKey(TesterTermField, [this](QKeyEvent* e) {
        return TesterTermField_KeyDown(FieldEvents::commandKey(e), e->modifiers());
    });
    // KeyText yields both the key's name and whether control counts as held. That flag travels as
    // a modifier and InputText_KeyDown turns it back into a bool, so Shift and Alt do not reach
    // the page as modifiers.
    fields->onKey(InputText, [this](QKeyEvent* e) {
        bool control = false;
        const QString key = ::TerminalPage::KeyText(e, &control);
        return InputText_KeyDown(key, control ? Qt::ControlModifier : Qt::NoModifier);
    });
    fields->onKey(OutputText, [this](QKeyEvent* e) {
        bool control = false;
        const QString key = ::TerminalPage::KeyText(e, &control);
        return OutputText_KeyDown(key, control ? Qt::ControlModifier : Qt::NoModifier);
    });

    // The three areas' context menus.
    const std::pair<QPlainTextEdit*, bool (Window1::*)(int, int, bool)> menus[] = {
        {TesterTermField, &Window1::TesterTermField_MouseDown},
        {OutputText, &Window1::OutputText_MouseDown},
        {InputText, &Window1::InputText_MouseDown},
    };
    for (const auto& [area, handler] : menus) {
        // Without this policy the text area would show its own standard menu and the signal below
        // would not be raised.
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        // The handler is copied into the lambda because the loop variable is gone when the signal
        // comes. For a scrolling text area Qt gives the point in viewport coordinates; true marks
        // the call as a context click.
        connect(area, &QWidget::customContextMenuRequested, this,
                [this, handler = handler](const QPoint& p) { (this->*handler)(p.x(), p.y(), true); });
    }

    // Each lambda keeps its own copy of i, from 0 to 15. The captions are set by the same index:
    // MemButton[3] shows entry 3 of the current mode's list, and its click passes 3.
    for (int i = 0; i < 16; ++i) {
        connect(CommandMacroButton[size_t(i)], &QPushButton::clicked, this,
                [this, i] { CommandMacroButton_Action(i); });
        connect(MemButton[size_t(i)], &QPushButton::clicked, this, [this, i] { MemButton_Action(i); });
    }
    connect(ClearTextButton, &QPushButton::clicked, this, &Window1::ClearTextButton_Action);
    // The mode buttons use clicked, not toggled: setChecked in applyTerminalSettings restores the
    // saved mode without running these handlers.
    connect(CWButton, &QRadioButton::clicked, this, &Window1::CWButton_Action);
    connect(RTTYButton, &QRadioButton::clicked, this, &Window1::RTTYButton_Action);
    connect(PSKButton, &QRadioButton::clicked, this, &Window1::PSKButton_Action);
    connect(TransmitButton, &QPushButton::clicked, this, &Window1::TransmitButton_Action);
    connect(EditMemoriesButton, &QPushButton::clicked, this, &Window1::EditMemoriesButton_Action);
    connect(ClearButton, &QPushButton::clicked, this, &Window1::ClearButton_Action);
    connect(OptionsButton, &QPushButton::clicked, this, &Window1::OptionsButton_Action);
}

void Window1::TabPanel1_Change() { m_terminalPage->TabPanel1_Change(); }
void Window1::TerminalTimer_Action() { m_terminalPage->TerminalTimer_Action(); }
void Window1::TerminalTBtimer_Action() { m_terminalPage->TerminalTBtimer_Action(); }
void Window1::TerminalKeyboardTimer_Action() { m_terminalPage->TerminalKeyboardTimer_Action(); }
void Window1::Serial1_DataAvailable() { m_terminalPage->Serial1_DataAvailable(); }
void Window1::NetworkSocket_DataAvailable() { m_terminalPage->NetworkSocket_DataAvailable(); }
void Window1::NetworkSocket_Connected() { m_terminalPage->NetworkSocket_Connected(); }

bool Window1::TesterField_KeyDown(const QString& key) { return m_testerPage->TesterField_KeyDown(key); }
void Window1::CommandMacroButton_Action(int index) { m_testerPage->CommandMacroButton_Action(index); }
void Window1::ProcessCommandMacro(int index) { m_testerPage->ProcessCommandMacro(index); }
void Window1::ClearTextButton_Action() { m_testerPage->ClearTextButton_Action(); }
bool Window1::TesterTermField_MouseDown(int x, int y, bool contextClick)
{
    return m_testerPage->TesterTermField_MouseDown(x, y, contextClick);
}
bool Window1::TesterTermField_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    // Only the control flag is passed on: Ctrl+Shift arrives as true, just like Ctrl alone, and
    // Shift alone as false.
    return m_testerPage->TesterTermField_KeyDown(key, mods.testFlag(Qt::ControlModifier));
}

bool Window1::InputText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return m_terminalPage->InputText_KeyDown(key, mods.testFlag(Qt::ControlModifier));
}
bool Window1::OutputText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return m_terminalPage->OutputText_KeyDown(key, mods.testFlag(Qt::ControlModifier));
}
bool Window1::InputText_MouseDown(int x, int y, bool contextClick)
{
    return m_terminalPage->InputText_MouseDown(x, y, contextClick);
}
bool Window1::OutputText_MouseDown(int x, int y, bool contextClick)
{
    return m_terminalPage->OutputText_MouseDown(x, y, contextClick);
}
void Window1::CWButton_Action() { m_terminalPage->CWButton_Action(); }
void Window1::RTTYButton_Action() { m_terminalPage->RTTYButton_Action(); }
void Window1::PSKButton_Action() { m_terminalPage->PSKButton_Action(); }
void Window1::TransmitButton_Action() { m_terminalPage->TransmitButton_Action(); }
void Window1::EditMemoriesButton_Action() { m_terminalPage->EditMemoriesButton_Action(); }
void Window1::ClearButton_Action() { m_terminalPage->ClearButton_Action(); }
void Window1::MemButton_Action(int index) { m_terminalPage->MemButton_Action(index); }
void Window1::OptionsButton_Action() { m_terminalPage->OptionsButton_Action(); }
// attachTerminalPages connects no signal to this one; a direct caller must wait until that method
// has made the page.
void Window1::DisplayStatus_Open() { m_terminalPage->DisplayStatus_Open(); }

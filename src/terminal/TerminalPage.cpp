// The Terminal page's activation with its page, the receive events, the
// keys of its two text areas, the Control shortcuts and its buttons.
// (Sending: TerminalSend.cpp; the input area's edits: TerminalInput.cpp.)
#include "terminal/TerminalPage.h"

#include "app/TextAreaMenu.h"
#include "app/WindowKit.h"
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "terminal/CommandMacroWin.h"
#include "terminal/CommandTesterPage.h"
#include "terminal/KeyState.h"
#include "terminal/RadioTurn.h"
#include "terminal/TextAreas.h"
#include "terminal/termOptionsWin.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>

namespace {
constexpr int kCommandTesterPage = 4;
constexpr int kTerminalPage = 5;
constexpr quint32 kShortcutPauseMs = 500;

QString code(int c) { return QString(QChar(c)); }
} // namespace

TerminalPage::TerminalPage(const TerminalPageControls& controls, CommandTesterPage& tester)
    : TerminalPageControls(controls), m_tester(tester), m_radio(controls.DataIO1)
{
    KeyState::instance();
    // Sent text must stay what was sent: the area's own undo could bring
    // back or take away text behind the boundary.
    InputText->setUndoRedoEnabled(false);
    connect(InputText->document(), &QTextDocument::contentsChange, this,
            [this](int pos, int removed, int added) { inputChanged(pos, removed, added); });
    InputText->viewport()->installEventFilter(this);
    InputText->installEventFilter(this);
    Terminal::ResetInput(InputText->toPlainText());
    TextAreas::KeepsNoUndo(OutputText);

    // The poll's period runs from its reply (endPoll), on a timer of its
    // own precision: a periodic reader of another window (the clock's) must
    // not fall into the poll's exchanges turn after turn.
    TerminalTBtimer->setTimerType(Qt::PreciseTimer);
    m_pollBound.setSingleShot(true);
    connect(&m_pollBound, &QTimer::timeout, this, [this] { endPoll(); });
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, [this] { linkGone(true); });
    connect(&link, &LinkState::closed, this, [this] { linkGone(false); });
    connect(&link, &LinkState::opened, this, [this] { linkOpened(); });
}

TerminalPage::~TerminalPage()
{
    // A poll still waiting lets the radio go without this page hearing of it.
    disconnect(&LinkState::instance(), nullptr, this, nullptr);
    m_pollBound.stop();
    m_radio.Forget();
    m_poll.release();
}

QString TerminalPage::KeyText(const QKeyEvent* e, bool* control)
{
    *control = e->modifiers().testFlag(Qt::ControlModifier);
    if (!*control) {
        if (e->matches(QKeySequence::Paste) && e->key() != Qt::Key_V) {
            *control = true;
            return QStringLiteral("v");
        }
        if (e->matches(QKeySequence::Cut) && e->key() != Qt::Key_X) {
            *control = true;
            return QStringLiteral("x");
        }
    }
    if (*control) {
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            return QString(QChar('a' + (e->key() - Qt::Key_A)));
        return e->text();
    }
    switch (e->key()) {
    case Qt::Key_Escape: return code(27);
    case Qt::Key_Return:
    case Qt::Key_Enter: return code(13); // the keypad's Enter is a Return too
    case Qt::Key_Backspace: return code(8);
    case Qt::Key_Delete: return code(127);
    case Qt::Key_Tab: return code(9);
    case Qt::Key_Left: return code(28);
    case Qt::Key_Right: return code(29);
    case Qt::Key_Up: return code(30);
    case Qt::Key_Down: return code(31);
    default: return e->text();
    }
}

bool TerminalPage::heldByOther() const
{
    return RadioBusy::isBusy() && !m_poll.held() && !m_tester.InExchange();
}

bool TerminalPage::canWrite() const
{
    return RadioState::isMain() && DataIO1 && DataIO1->IsOpen() && !LinkState::isDown()
           && !heldByOther();
}

Terminal::DataMode TerminalPage::GetCurrentMode() const
{
    return Terminal::DataMode(*m_DataMode);
}

QString TerminalPage::GetMemoryText(qint64 index) const
{
    const QStringList* texts = mPSKmemoriesCommandText;
    if (*m_DataMode == Terminal::CW)
        texts = mCWmemoriesCommandText;
    else if (*m_DataMode == Terminal::RTTY)
        texts = mRTTYmemoriesCommandText;
    return texts->value(int(index));
}

void TerminalPage::EnableControls(bool enable)
{
    for (QPushButton* b : MemButton)
        b->setEnabled(enable);
    InputText->setEnabled(enable);
    TransmitButton->setEnabled(enable);
    InputText->setFocus();
}

// ---------------------------------------------------------------------------
// Page activation

void TerminalPage::TabPanel1_Change()
{
    const int page = TabPanel1->currentIndex();
    Globals::m_TabPanel = page;
    if (page != kCommandTesterPage)
        m_tester.PageLeft();

    if (page != kTerminalPage) {
        if (*m_TerminalActive) {
            *m_TerminalActive = false;
            TerminalTBtimer->stop();
            TerminalTimer->stop();
            TerminalKeyboardTimer->stop();
            DisplayStatus->hide();
        }
        // Polling and the idle check never outlive the page.
        TerminalTBtimer->stop();
        TerminalTimer->stop();
    } else if (!RadioState::isMain() || !LinkOpening::ensure(window)) {
        // (A port that is not open is opened first; one that cannot be has
        // said why, and the window shows no radio.)
        EnableControls(false);
    } else {
        Terminal::m_fCommunicating = true;
        WindowKit::SetStatusText(DisplayStatus, QStringLiteral("Ready"));
        DisplayStatus->show();
        *m_TerminalActive = true;
        SetXmitAllowed(false);
        // What answers polls from before is stale.
        Terminal::m_pollMarks.clear();
        if (!RadioBusy::isBusy() && !LinkState::isDown()) {
            TerminalRadio::Outcome outcome;
            m_radio.SendSetter(QByteArrayLiteral("AI0;"), &outcome);
            apply(outcome, false);
        }
        TerminalTBtimer->start();
        EnableControls(true);
        Terminal::InitializeTerminal();
        TerminalTimer->start();
        TerminalKeyboardTimer->start();
    }

    if (page == kCommandTesterPage)
        m_tester.PageShown();
}

void TerminalPage::TerminalTimer_Action()
{
    if (!*m_TerminalActive || heldByOther())
        return;
    if (Terminal::m_fTransmitAllowed && Terminal::m_strInput.isEmpty()
        && GetCurrentMode() != Terminal::CW)
        CheckTxIdle();
}

// ---------------------------------------------------------------------------
// Receiving

void TerminalPage::TerminalTBtimer_Action()
{
    // The poll and its reply are one exchange: no other window's command
    // goes out, and no other window reads, until the reply is in.
    if (!*m_TerminalActive || LinkState::isDown() || m_poll.held())
        return;
    if (!m_poll.take(kHolder, [this] { finishPollNow(); })) {
        // Another window's exchange: the poll follows it at once.
        RadioTurn::WhenFree(this, m_pollPending, [this] { TerminalTBtimer_Action(); });
        return;
    }
    TerminalRadio::Outcome outcome;
    if (!m_radio.StartPoll(&outcome)) {
        // A "KY" before it was refused: nothing went; that is said, and
        // the next poll comes a period later.
        m_poll.release();
        apply(outcome, false);
        if (*m_TerminalActive)
            TerminalTBtimer->start();
        return;
    }
    // The longest reply at the link's speed, and the radio's time to answer.
    const double bps = Globals::m_dwBaudRate > 0 ? Globals::m_dwBaudRate : 38400.0;
    m_pollBound.start(int((3 + Terminal::kMaxReplyLength) * 10 * 1000.0 / bps) + kPollAnswerMs);
}

void TerminalPage::endPoll(bool sendOn)
{
    m_pollBound.stop();
    if (!m_poll.held())
        return;
    const TerminalRadio::Outcome outcome = m_radio.FinishPoll();
    m_poll.release();
    if (*m_TerminalActive)
        TerminalTBtimer->start(); // the next poll a period after this reply
    apply(outcome, sendOn);
}

void TerminalPage::finishPollNow()
{
    // Another operation takes the radio: the poll's reply is taken in first
    // (the link alone, no handler running) and shown; what it lets go goes
    // once the radio is free again.
    const int left = m_pollBound.isActive() ? m_pollBound.remainingTime() : 0;
    m_radio.AwaitPoll(qMax(0, left));
    endPoll(false);
}

void TerminalPage::finishOwnPoll()
{
    if (!m_poll.held())
        return;
    const int left = m_pollBound.isActive() ? m_pollBound.remainingTime() : 0;
    m_radio.AwaitPoll(qMax(0, left));
    endPoll(false);
}

void TerminalPage::Serial1_DataAvailable()
{
    receive([this] { return DataIO1->ReadAll(); });
}

void TerminalPage::NetworkSocket_DataAvailable()
{
    receive([this] { return NetworkSocket->readAll(); });
}

void TerminalPage::NetworkSocket_Connected() {}

// ---------------------------------------------------------------------------
// The link and the other windows

void TerminalPage::linkGone(bool lost)
{
    m_pollBound.stop();
    // What the radio had not reported sent may or may not have gone on the
    // air: it is unsent again, and goes with the rest when sending resumes.
    const TerminalRadio::Outcome outcome = m_radio.LinkGone();
    m_poll.release();
    showUnsentAgain(outcome.unsent);
    // Transmit is switched back: nothing can go, and a link that comes back
    // never keys the transmitter by itself.
    if (Terminal::m_fTransmitAllowed) {
        Terminal::m_fTransmitAllowed = false;
        TransmitButton->setText(QStringLiteral("Transmit"));
    }
    Terminal::m_fCharsSentAfterEot = false;
    if (lost)
        sayLinkLost();
}

void TerminalPage::linkOpened()
{
    if (m_said == Said::Lost)
        sayReady();
}

void TerminalPage::wakeWhenFree()
{
    RadioTurn::WhenFree(this, m_wakePending, [this] { radioFree(); });
}

void TerminalPage::radioFree()
{
    if (m_said == Said::Busy)
        sayReady();
    // Text held back while another window had the radio goes now.
    if (Terminal::m_fTransmitAllowed && Terminal::ChunkSize() > 0
        && InputText->textCursor().selectionStart() > Terminal::m_cpInputUnsent)
        PostSend();
}

void TerminalPage::apply(const TerminalRadio::Outcome& outcome, bool sendOn)
{
    for (const Terminal::Run& run : outcome.runs)
        AppendToOutput(run.text, run.colour);
    showUnsentAgain(outcome.unsent);
    const bool textBack = outcome.restarted || (!outcome.refusal.isEmpty() && outcome.unsent > 0);
    if (textBack) {
        // A radio that restarted holds none of the text, and one that
        // refused text may hold part of it: the text goes again only when
        // the person switches transmit on again.
        if (Terminal::m_fTransmitAllowed) {
            Terminal::m_fTransmitAllowed = false;
            TransmitButton->setText(QStringLiteral("Transmit"));
        }
        Terminal::m_fCharsSentAfterEot = false;
    }
    if (outcome.restarted) {
        m_said = Said::Restarted;
        WindowKit::SetStatusText(DisplayStatus, kRestartedText);
    } else if (!outcome.refusal.isEmpty()) {
        m_said = Said::Refused;
        WindowKit::SetStatusText(DisplayStatus,
                                 textBack ? outcome.refusal + QLatin1Char(' ') + kRefusedText
                                          : outcome.refusal);
    }
    if (!outcome.others.isEmpty())
        Globals::SetStatusText(QStringLiteral("Terminal: ") + outcome.others, true);
    if (!outcome.dropped.isEmpty() && Globals::m_TraceMode) {
        // Written once this event is over: a log line lets events run.
        const QStringList lines = outcome.dropped;
        QTimer::singleShot(0, this, [lines] {
            for (const QString& line : lines)
                Globals::SetStatusText(QStringLiteral("Terminal: ") + line);
        });
    }
    if (sendOn && outcome.matched && Terminal::m_fTransmitAllowed)
        PostSend();
}

void TerminalPage::sayLinkLost()
{
    m_said = Said::Lost;
    WindowKit::SetStatusText(DisplayStatus, LinkState::lostStatus());
}

void TerminalPage::sayBusy()
{
    m_said = Said::Busy;
    WindowKit::SetStatusText(DisplayStatus, LinkState::busyText());
}

void TerminalPage::sayReady()
{
    m_said = Said::Nothing;
    WindowKit::SetStatusText(DisplayStatus, QStringLiteral("Ready"));
}

void TerminalPage::sayWhyNothingGoes()
{
    if (LinkState::isDown()) {
        sayLinkLost();
    } else if (heldByOther()) {
        sayBusy();
        wakeWhenFree();
    }
}

void TerminalPage::receive(const std::function<QByteArray()>& readAll)
{
    if (*mStartup)
        return;
    // A reply goes to the exchange that asked for it, whatever page is in
    // front; while another window's exchange holds the radio its replies
    // stay in the link for it. The tester's exchange holds the radio: its
    // reply is its own, also while the macro editor is open (whose
    // transfers hold the radio too). Between exchanges the Terminal page
    // leaves what comes for its next exchange, which reads it before its
    // command goes; the Command Tester shows it.
    if (m_tester.InExchange())
        m_tester.ShowReceived(readAll);
    else if (m_poll.held()) {
        if (m_radio.TakePoll())
            endPoll(); // the poll has its answer
    } else if (RadioBusy::isBusy())
        return;
    else if (Globals::m_TabPanel == kCommandTesterPage && !*mEditingMacros)
        m_tester.ShowReceived(readAll);
}

// ---------------------------------------------------------------------------
// Keys

bool TerminalPage::InputText_KeyDown(const QString& key, bool control)
{
    QTextCursor cursor = InputText->textCursor();
    const qint64 caret = cursor.selectionStart();
    const qint64 boundary = Terminal::m_cpInputUnsent;

    if (control) {
        const QString k = key.toLower();
        if (k == QLatin1String("a")) {
            InputText->selectAll();
        } else if (k == QLatin1String("c")) {
            if (cursor.hasSelection())
                QGuiApplication::clipboard()->setText(TextAreas::SelectedText(InputText));
        } else if (k == QLatin1String("x")) {
            if (cursor.hasSelection()) {
                QGuiApplication::clipboard()->setText(TextAreas::SelectedText(InputText));
                replaceInput(cursor.selectionStart(), cursor.selectionEnd(), QString());
            }
        } else if (k == QLatin1String("v")) {
            typeIntoInput(QGuiApplication::clipboard()->text());
        } else if (k == QLatin1String("t")) {
            ToggleXmitAllowed();
        } else if (k == QLatin1String("w")) {
            deleteUnsent();
        }
        return true;
    }

    const ushort c = key.size() == 1 ? key.at(0).unicode() : 0;
    switch (c) {
    case 27:
        if (Terminal::m_fTransmitAllowed)
            StopTransmitting();
        else
            deleteUnsent();
        return true;
    case 13:
        // A line end is typed like any key (never among the sent text) and
        // goes at once: else it waits for a key that may never come, and a
        // RTTY or PSK31 transmission ends without it.
        typeIntoInput(QStringLiteral("\r"));
        TextAreas::ScrollToEnd(InputText);
        WakeupTransmit();
        return true;
    case 8:
        if (caret > boundary)
            replaceInput(caret - 1, caret, QString());
        else
            QApplication::beep();
        return true;
    case 127:
        if (caret >= boundary)
            return false;
        QApplication::beep();
        return true;
    case 28:
        if (caret > boundary)
            return false;
        QApplication::beep();
        return true;
    case 30:
        if (caret > boundary) {
            cursor.setPosition(int(boundary));
            InputText->setTextCursor(cursor);
        } else {
            QApplication::beep();
        }
        return true;
    case 29:
    case 31:
        return false;
    case 9:
        TabPanel1->setFocus();
        return true;
    default:
        break;
    }
    // Keys that type nothing (Home, Page Up, function keys) move the caret
    // or do nothing, as the area handles them.
    if (key.isEmpty())
        return false;
    typeIntoInput(key);
    TextAreas::ScrollToEnd(InputText);
    WakeupTransmit();
    return true;
}

bool TerminalPage::OutputText_KeyDown(const QString& key, bool control)
{
    if (!control)
        return false;
    const QString k = key.toLower();
    const bool selected = OutputText->textCursor().hasSelection();
    if (k == QLatin1String("a")) {
        OutputText->selectAll();
    } else if (k == QLatin1String("c")) {
        if (selected)
            QGuiApplication::clipboard()->setText(TextAreas::SelectedText(OutputText));
    } else if (k == QLatin1String("x")) {
        if (selected) {
            QGuiApplication::clipboard()->setText(TextAreas::SelectedText(OutputText));
            TextAreas::ReplaceSelection(OutputText, QString());
        }
    } else if (k == QLatin1String("v")) {
        TextAreas::ReplaceSelection(OutputText, QGuiApplication::clipboard()->text());
    } else if (k == QLatin1String("t")) {
        ToggleXmitAllowed();
    } else if (k == QLatin1String("w")) {
        deleteUnsent();
    }
    return true;
}

// Control plus a digit appends that memory, Shift+Control+W switches the KY
// debug display; held down, each acts again after a pause of 500 ms.
void TerminalPage::TerminalKeyboardTimer_Action()
{
    if (!Globals::hasFocus)
        return;
    const KeyState& keys = KeyState::instance();
    if (!keys.controlDown()) {
        *m_controlpressed = false;
        *m_keypressed = false;
        m_pausing = false;
        return;
    }
    *m_controlpressed = true;

    if (*m_keypressed) {
        // The pause runs over the following ticks instead of holding this
        // one in an event loop of its own: no handler waits inside it.
        if (!m_pausing) {
            m_pausing = true;
            m_pauseStart = Terminal::Now();
            return;
        }
        if (Terminal::ElapsedTicks(m_pauseStart) < kShortcutPauseMs)
            return;
        m_pausing = false;
        *m_keypressed = false;
        return;
    }

    if (keys.shiftDown()) {
        const auto w = dKeyCodes->constFind(QStringLiteral("w"));
        if (w == dKeyCodes->constEnd())
            return; // no W key known: the tick ends, the flags stay
        *m_keypressed = keys.keyDown(*w);
        if (*m_keypressed)
            ToggleDiagnosticOutput();
        return;
    }

    // Key code of each digit and the memory it sends, "0" first.
    static const int kDigits[10][2] = {{29, 9}, {18, 0}, {19, 1}, {20, 2}, {21, 3},
                                       {23, 4}, {22, 5}, {26, 6}, {28, 7}, {25, 8}};
    for (const auto& d : kDigits) {
        if (keys.keyDown(d[0])) {
            *m_keypressed = true;
            AppendMessageMemory(d[1]);
            return;
        }
    }
    *m_keypressed = false;
}

// ---------------------------------------------------------------------------
// Page buttons

void TerminalPage::applyMode(Terminal::DataMode mode)
{
    const QStringList* captions = mode == Terminal::CW     ? mCWmemoriesButtonText
                                  : mode == Terminal::RTTY ? mRTTYmemoriesButtonText
                                                           : mPSKmemoriesButtonText;
    CWModeText->setVisible(mode == Terminal::CW);
    *m_DataMode = int(mode);
    for (int i = 0; i < 16; ++i)
        MemButton[size_t(i)]->setText(captions->value(i));
    InputText->setFocus();
}

void TerminalPage::CWButton_Action() { applyMode(Terminal::CW); }
void TerminalPage::RTTYButton_Action() { applyMode(Terminal::RTTY); }
void TerminalPage::PSKButton_Action() { applyMode(Terminal::PSK31); }

void TerminalPage::TransmitButton_Action()
{
    ToggleXmitAllowed();
    InputText->setFocus();
}

void TerminalPage::EditMemoriesButton_Action()
{
    // An editor already open keeps the mode it was opened for (its rows
    // and its title belong to that mode); it only comes to the front.
    if (CommandMacroWin* open = CommandMacroWin::existing()) {
        open->raise();
        open->activateWindow();
        return;
    }
    int mode = 2;
    QString title = QStringLiteral("Edit RTTY Memories");
    if (CWButton->isChecked()) {
        mode = 1;
        title = QStringLiteral("Edit CW Memories");
    } else if (PSKButton->isChecked()) {
        mode = 3;
        title = QStringLiteral("Edit PSK31 Memories");
    }
    *m_editmode = mode;
    TerminalMemories memories;
    memories.mainWindow = window;
    memories.m_editmode = m_editmode;
    memories.m_DataMode = m_DataMode;
    memories.mCWmemoriesButtonText = mCWmemoriesButtonText;
    memories.mCWmemoriesCommandText = mCWmemoriesCommandText;
    memories.mRTTYmemoriesButtonText = mRTTYmemoriesButtonText;
    memories.mRTTYmemoriesCommandText = mRTTYmemoriesCommandText;
    memories.mPSKmemoriesButtonText = mPSKmemoriesButtonText;
    memories.mPSKmemoriesCommandText = mPSKmemoriesCommandText;
    memories.MemButton = MemButton;
    auto* editor = new CommandMacroWin(memories, window);
    editor->setWindowTitle(title);
    editor->Label1->setText(title);
    editor->show();
}

void TerminalPage::ClearButton_Action()
{
    OutputText->clear();
    m_outputAfterCR = false;
    replaceInput(0, Terminal::m_inputText.size(), QString());
    Terminal::m_cpInputUnsent = 0;
    InputText->setEnabled(true);
    InputText->setFocus();
}

void TerminalPage::MemButton_Action(int index)
{
    AppendMessageMemory(index);
    InputText->setFocus();
}

void TerminalPage::OptionsButton_Action()
{
    termOptionsWin::Show(window, OutputText, InputText);
}

bool TerminalPage::InputText_MouseDown(int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    InputText->setFocus(Qt::MouseFocusReason);
    const QTextCursor selection = InputText->textCursor();
    TextAreaMenu::Offer offer;
    offer.selection = selection.hasSelection();
    offer.paste = !QGuiApplication::clipboard()->text().isEmpty();
    offer.selectAll = !InputText->document()->isEmpty();
    const TextAreaMenu::Command chosen = TextAreaMenu::Choose(
        QStringLiteral("InputTextMenu"), QCursor::pos(), offer, window);
    // The menu's edits keep the boundary too: what it takes away moves the
    // boundary with it, what it puts in never lands among the sent text.
    const qint64 from = InputText->textCursor().selectionStart();
    const qint64 to = InputText->textCursor().selectionEnd();
    switch (chosen) {
    case TextAreaMenu::Command::Cut:
        TextAreaMenu::CopySelection(InputText);
        replaceInput(from, to, QString());
        break;
    case TextAreaMenu::Command::Copy:
        TextAreaMenu::CopySelection(InputText);
        break;
    case TextAreaMenu::Command::Paste:
        typeIntoInput(QGuiApplication::clipboard()->text());
        break;
    case TextAreaMenu::Command::Delete:
        replaceInput(from, to, QString());
        break;
    case TextAreaMenu::Command::SelectAll:
        InputText->selectAll();
        break;
    case TextAreaMenu::Command::None:
        break;
    }
    return true;
}

bool TerminalPage::OutputText_MouseDown(int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    TextAreaMenu::Run(OutputText, QCursor::pos(), window);
    return true;
}

void TerminalPage::DisplayStatus_Open() {}

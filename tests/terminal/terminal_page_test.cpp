// The Terminal page coming and going with its tab, its timers, its idle
// check with the RTTY/PSK31 filler and end of transmission, its mode and
// memory buttons, Clear, and the Control shortcuts polled through the
// key-state layer.
#include "TerminalFixture.h"

#include "terminal/KeyState.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace Terminal;

namespace {

struct Timers {
    bool poll, idle, keyboard;
    bool operator==(const Timers& o) const
    {
        return poll == o.poll && idle == o.idle && keyboard == o.keyboard;
    }
};
void PrintTo(const Timers& t, std::ostream* os)
{
    *os << "poll " << t.poll << " idle " << t.idle << " keyboard " << t.keyboard;
}

class PageActivation : public TerminalFixture {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(Route::Tcp);
    }
    Timers timers() const
    {
        return {w->TerminalTBtimer->isActive(), w->TerminalTimer->isActive(),
                w->TerminalKeyboardTimer->isActive()};
    }
};

TEST_F(PageActivation, TimersFollowThePageAndTheStatus)
{
    EXPECT_EQ(timers(), (Timers{false, false, true})); // the keyboard timer runs from the start

    // Entering with a radio in its boot loader starts nothing.
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    showPage(5);
    EXPECT_EQ(Globals::m_TabPanel, 5);
    EXPECT_EQ(timers(), (Timers{false, false, true}));
    EXPECT_FALSE(w->InputText->isEnabled() || w->TransmitButton->isEnabled()
                 || w->MemButton[0]->isEnabled());
    EXPECT_FALSE(w->m_TerminalActive);
    showPage(0);
    EXPECT_EQ(timers(), (Timers{false, false, true}));

    // In "Main" (any letter case) the terminal starts.
    Globals::m_FirmwareStatus = QStringLiteral("mAIN");
    sim.clearLog();
    showPage(5);
    EXPECT_EQ(timers(), (Timers{true, true, true}));
    EXPECT_TRUE(w->m_TerminalActive && m_fCommunicating);
    EXPECT_TRUE(w->DisplayStatus->isVisible());
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
    EXPECT_TRUE(w->InputText->isEnabled() && w->TransmitButton->isEnabled()
                && w->MemButton[15]->isEnabled());
    ASSERT_TRUE(waitFor([&] { return heard("TB;").size() >= 2; }));
    EXPECT_EQ(sim.commands().value(0), "AI0;");

    // Leaving stops all three and the polls.
    showPage(4);
    EXPECT_EQ(timers(), (Timers{false, false, false}));
    EXPECT_FALSE(w->DisplayStatus->isVisible());
    QTest::qWait(100);
    const int polls = int(heard("TB;").size());
    QTest::qWait(600);
    EXPECT_EQ(heard("TB;").size(), polls);
    // Pages 0 to 3 only record themselves.
    showPage(1);
    EXPECT_EQ(Globals::m_TabPanel, 1);
    EXPECT_EQ(timers(), (Timers{false, false, false}));
}

TEST_F(PageActivation, LeavingWithTransmitOnLeavesNoPollRunning)
{
    showPage(5);
    w->RTTYButton->click();
    w->TransmitButton->click();
    type("CQ");
    showPage(0); // transmit stays on, nothing is sent for leaving
    EXPECT_TRUE(m_fTransmitAllowed);
    EXPECT_TRUE(heard("KY \x04;").isEmpty());

    // The radio drops out of its main firmware; back on the page the
    // terminal does not start, yet Clear gives the input area back and
    // typing wakes the sender, which must not bring the poll back.
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    showPage(5);
    w->ClearButton->click();
    EXPECT_TRUE(w->InputText->isEnabled());
    type("TEST");
    EXPECT_FALSE(w->TerminalTBtimer->isActive());
    EXPECT_FALSE(w->TerminalTimer->isActive());
    w->TerminalTimer_Action(); // a late tick does nothing either
    showPage(2);
    sim.clearLog();
    QTest::qWait(700);
    EXPECT_TRUE(heard("TB;").isEmpty());
    EXPECT_FALSE(w->TerminalTBtimer->isActive() || w->TerminalTimer->isActive());

    // The next start switches transmit off before "AI0;".
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    showPage(5);
    EXPECT_FALSE(m_fTransmitAllowed);
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
}

TEST_F(PageActivation, CommandTesterArmsItsMacrosInMain)
{
    for (const char* status : {"Unknown", "Main"}) {
        Globals::m_FirmwareStatus = QString::fromLatin1(status);
        w->TesterTermField->setFocus();
        showPage(4);
        const bool main = QByteArray(status) == "Main";
        for (QPushButton* b : w->CommandMacroButton)
            EXPECT_EQ(b->isEnabled(), main) << status;
        EXPECT_EQ(w->TesterField->hasFocus(), main) << status;
        showPage(0);
    }
}

// ---------------------------------------------------------------------------
// The idle check, with the terminal's clock in the test's hand.

class IdleCheck : public PageActivation {
protected:
    void SetUp() override
    {
        PageActivation::SetUp();
        setMicrosecondClock([this] { return nowMs * 1000; });
        showPage(5);
        // Ticks come from the test.
        w->TerminalTimer->setInterval(24 * 3600 * 1000);
        w->TerminalTBtimer->setInterval(24 * 3600 * 1000);
        w->TerminalTimer->start();
        w->TerminalTBtimer->start();
    }
    void tick(quint64 ms)
    {
        nowMs += ms;
        w->TerminalTimer_Action();
    }
    // The radio sends what it holds and a poll brings the confirmation.
    void confirm()
    {
        int looks = 0;
        ASSERT_TRUE(waitFor([&] {
            sim.stepTerminal(64);
            if (looks++ % 10 == 0)
                w->TerminalTBtimer_Action();
            return m_strInput.isEmpty();
        }));
    }
    // Everything written before has reached the radio: a command that
    // changes nothing goes through the link after it.
    void settle()
    {
        const qsizetype marks = heard("AI0;").size();
        w->DataIO1->Write(QByteArrayLiteral("AI0;"));
        ASSERT_TRUE(waitFor([&] { return heard("AI0;").size() > marks; }));
    }
    quint64 nowMs = 1000000;
};

TEST_F(IdleCheck, PskFillerThenEndOfTransmissionAtTheTimeOut)
{
    m_dwIdleTimeout = 10000;
    w->PSKButton->click();
    type("HI");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY HI;").size() == 1; }));
    tick(500); // text unconfirmed: activity renewed
    confirm();
    sim.clearLog();
    const QList<int> steps = {1000, 1000, 1000, 600, 1000, 1000, 1000, 600, 1000, 1000, 1000, 500};
    QList<quint64> fillers, ends;
    for (int ms : steps) {
        tick(quint64(ms));
        QTest::qWait(20);
        const int f = int(heard("KY  \x7f;").size());
        const int e = int(heard("KY \x04;").size());
        if (f > int(fillers.size()))
            fillers << nowMs;
        if (e > int(ends.size()))
            ends << nowMs;
    }
    // Fillers more than 3.5 s apart, the end when 10 s passed since the
    // last text: 500 + 3600 ms, + 3600, then 10 s after the last activity.
    ASSERT_EQ(fillers.size(), 2);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_GT(fillers[1] - fillers[0], 3500u);
    EXPECT_FALSE(m_fTransmitAllowed);
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
}

TEST_F(IdleCheck, CwAndPendingEchoDoNothingTimeOutZeroStopsAtOnce)
{
    m_dwIdleTimeout = 0;
    w->CWButton->click();
    w->TransmitButton->click();
    tick(500);
    EXPECT_TRUE(m_fTransmitAllowed); // CW: no idle check
    w->RTTYButton->click();
    type("X");
    tick(500); // echo pending: nothing
    EXPECT_TRUE(m_fTransmitAllowed);
    confirm();
    tick(500);
    EXPECT_FALSE(m_fTransmitAllowed);
    // The link hands the command to the radio in its own time.
    ASSERT_TRUE(waitFor([&] { return heard("KY \x04;").size() == 1; }));
    w->TransmitButton->click();
    w->TransmitButton->click(); // a second stop sends nothing more
    settle();
    EXPECT_EQ(heard("KY \x04;").size(), 1);
}

TEST_F(IdleCheck, SwitchedOnBeforeTypingWaitsTheTimeOutForText)
{
    // The last text went out long before: switching on first and typing
    // after is how sending is used, and must not end at the first check.
    m_dwIdleTimeout = 3000;
    for (QRadioButton* mode : {w->RTTYButton, w->PSKButton}) {
        SCOPED_TRACE(mode->text().toStdString());
        sim.clearLog();
        mode->click();
        nowMs += 60000;
        w->TransmitButton->click();
        EXPECT_EQ(w->TransmitButton->text(), "Stop");
        tick(2500);
        ASSERT_TRUE(m_fTransmitAllowed);
        type("CQ");
        ASSERT_TRUE(waitFor([&] { return sentTexts() == "CQ"; }));
        confirm();
        // Nothing more typed: it ends a time-out after the text went out.
        tick(2500);
        EXPECT_TRUE(m_fTransmitAllowed);
        tick(500);
        EXPECT_FALSE(m_fTransmitAllowed);
        EXPECT_TRUE(waitFor([&] { return heard("KY \x04;").size() == 1; }));
        // Switched on and left alone, it ends after the time-out, the
        // time-out being shorter than the filler's interval, with nothing
        // sent: no filler, no end of transmission.
        sim.clearLog();
        nowMs += 60000;
        w->TransmitButton->click();
        tick(2500);
        EXPECT_TRUE(m_fTransmitAllowed);
        tick(500);
        EXPECT_FALSE(m_fTransmitAllowed);
        settle();
        EXPECT_TRUE(heard("KY").isEmpty());
    }
}

TEST_F(IdleCheck, TxOffMemoryStopsAtTheNextIdleCheck)
{
    m_dwIdleTimeout = 60000;
    w->mRTTYmemoriesCommandText[0] = "[TXON]73[TXOFF]";
    w->RTTYButton->click();
    w->MemButton[0]->click();
    EXPECT_TRUE(m_fTransmitAllowed);
    confirm();
    tick(500);
    EXPECT_FALSE(m_fTransmitAllowed);
    EXPECT_FALSE(m_fTxOff);
}

// ---------------------------------------------------------------------------
// Buttons and keys.

TEST_F(PageActivation, ModeButtonsShowTheirCaptionsAndLegend)
{
    for (int i = 0; i < 16; ++i) {
        w->mCWmemoriesButtonText[i] = QStringLiteral("cw %1").arg(i);
        w->mRTTYmemoriesButtonText[i] = QStringLiteral("rtty %1").arg(i);
        w->mPSKmemoriesButtonText[i] = QStringLiteral("psk %1").arg(i);
    }
    showPage(5);
    const struct {
        QRadioButton* Window1::*button;
        int mode;
        const char* caption;
        bool legend;
    } rows[] = {{&Window1::RTTYButton, 1, "rtty 9", false},
                {&Window1::PSKButton, 2, "psk 9", false},
                {&Window1::CWButton, 0, "cw 9", true},
                {&Window1::CWButton, 0, "cw 9", true}};
    for (const auto& r : rows) {
        (w.get()->*r.button)->click();
        EXPECT_EQ(w->m_DataMode, r.mode);
        EXPECT_EQ(w->MemButton[9]->text(), r.caption);
        EXPECT_EQ(w->CWModeText->isVisible(), r.legend);
        EXPECT_TRUE(w->InputText->hasFocus());
    }
}

TEST_F(PageActivation, ClearEmptiesBothAreas)
{
    showPage(5);
    w->TransmitButton->click();
    type("AB");
    sim.injectReceived("RX");
    ASSERT_TRUE(waitFor([&] { return output().contains("RX"); }));
    w->ClearButton->click();
    EXPECT_TRUE(output().isEmpty());
    EXPECT_TRUE(w->InputText->toPlainText().isEmpty());
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(m_fTransmitAllowed);
    type("C");
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(sentTexts(), "ABC");
}

TEST_F(PageActivation, InputKeysAndShortcuts)
{
    showPage(5);
    type("ABC");
    // Up in unsent text goes to the boundary, Tab leaves for the tabs.
    key(Qt::Key_Up);
    EXPECT_EQ(w->InputText->textCursor().position(), 0);
    key(Qt::Key_End);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->InputText->textCursor().selectedText(), "ABC");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ABC");
    key(Qt::Key_5, Qt::ControlModifier); // not typed
    EXPECT_EQ(w->InputText->toPlainText(), "ABC");
    key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(m_fTransmitAllowed);
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_fTransmitAllowed);
    key(Qt::Key_Escape); // transmit off: the unsent text goes
    EXPECT_TRUE(w->InputText->toPlainText().isEmpty()); // nothing had gone
    key(Qt::Key_Tab);
    EXPECT_TRUE(w->TabPanel1->hasFocus());

    // The output area takes the same chords; without Control it types nothing.
    page().AppendToOutput("RECEIVED", kBlack);
    w->OutputText->setFocus();
    QTest::keyClick(w->OutputText, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->OutputText, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "RECEIVED");
    EXPECT_TRUE(output().isEmpty());
    QTest::keyClick(w->OutputText, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(m_fTransmitAllowed);
}

TEST_F(PageActivation, ControlDigitSendsAMemoryAndRepeatsAfterAPause)
{
    quint64 nowMs = 5000000;
    setMicrosecondClock([&] { return nowMs * 1000; });
    w->mCWmemoriesCommandText[0] = "ONE ";
    w->mCWmemoriesCommandText[9] = "TEN ";
    showPage(5);
    w->TerminalKeyboardTimer->stop(); // ticks come from the test
    w->CWButton->click();
    auto tick = [&](int ms) {
        nowMs += quint64(ms);
        w->TerminalKeyboardTimer_Action();
    };
    // Key events as the desktop sends them (QTest would press and release
    // the modifiers around each key).
    auto send = [&](QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, k, mods);
        QApplication::sendEvent(w->InputText, &e);
    };
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers mods) { send(QEvent::KeyPress, k, mods); };
    auto release = [&](Qt::Key k, Qt::KeyboardModifiers mods) {
        send(QEvent::KeyRelease, k, mods);
    };
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_1, Qt::ControlModifier);
    press(Qt::Key_0, Qt::ControlModifier);
    tick(25); // "0" is looked at first
    EXPECT_EQ(w->InputText->toPlainText(), "TEN ");
    release(Qt::Key_0, Qt::ControlModifier);
    // Held: the next ticks pause for 500 ms, then it goes again.
    for (int i = 0; i < 19; ++i)
        tick(25);
    EXPECT_EQ(w->InputText->toPlainText(), "TEN ");
    for (int i = 0; i < 4; ++i)
        tick(25);
    EXPECT_EQ(w->InputText->toPlainText(), "TEN ONE ");
    EXPECT_TRUE(w->m_controlpressed);

    // Released Control clears the latch at once; Shift+Control+1 sends nothing.
    release(Qt::Key_1, Qt::ControlModifier);
    release(Qt::Key_Control, Qt::NoModifier);
    tick(25);
    EXPECT_FALSE(w->m_controlpressed || w->m_keypressed);
    press(Qt::Key_Shift, Qt::ShiftModifier);
    press(Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    press(Qt::Key_1, Qt::ShiftModifier | Qt::ControlModifier);
    tick(25);
    EXPECT_EQ(w->InputText->toPlainText(), "TEN ONE ");
    // Shift+Control+W switches the KY debug display.
    press(Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
    tick(25);
    EXPECT_TRUE(m_fDiagnosticSpew);
    EXPECT_TRUE(output().contains("KY debug display ON"));

    // Not the active program: nothing, and the flags stay.
    Globals::hasFocus = false;
    KeyState::instance().clear();
    tick(25);
    EXPECT_TRUE(w->m_keypressed);
    Globals::hasFocus = true;
    tick(25);
    EXPECT_FALSE(w->m_controlpressed);
}

TEST_F(PageActivation, AMemoryThatSwitchesTransmitOnKeysNothingBeforeTheTerminalStarted)
{
    // The Control shortcuts run from the window's creation, on any page:
    // Control+1 appends a "[TXON]" memory before the terminal ever started,
    // yet transmit stays off and nothing reaches the radio.
    w->mCWmemoriesCommandText[0] = "[TXON]CQ";
    showPage(1);
    w->TabPanel1->setFocus();
    ASSERT_FALSE(m_fCommunicating);
    ASSERT_TRUE(w->TerminalKeyboardTimer->isActive());
    sim.clearLog();
    QTest::keyPress(w->TabPanel1, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(w->TabPanel1, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return w->InputText->toPlainText() == "CQ"; }));
    QTest::keyRelease(w->TabPanel1, Qt::Key_1, Qt::ControlModifier);
    QTest::keyRelease(w->TabPanel1, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(m_fTransmitAllowed);
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
    EXPECT_EQ(w->DisplayStatus->text(), "Press CTRL+T to toggle transmit");
    QTest::qWait(300);
    EXPECT_TRUE(heard("KY").isEmpty());
    EXPECT_EQ(m_cpInputUnsent, 0);

    // Once the terminal runs, it goes when transmit is switched on.
    showPage(5);
    EXPECT_TRUE(heard("KY").isEmpty());
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    EXPECT_EQ(heard("KY").value(0), "KY CQ;");
}

TEST_F(PageActivation, TheIdleTimerEndsAnIdleTransmission)
{
    // The idle check's own timer, not a tick of the test's: nothing else
    // looks at the time-out while nothing is typed.
    m_dwIdleTimeout = 800;
    showPage(5);
    QTest::mouseClick(w->RTTYButton, Qt::LeftButton);
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    EXPECT_EQ(w->TransmitButton->text(), "Stop");
    ASSERT_TRUE(waitFor([&] { return !m_fTransmitAllowed; }));
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
}

TEST_F(PageActivation, DebugDisplayAndVerboseShowEachCommand)
{
    showPage(5);
    Globals::m_Verbose = true;
    // Shift+Control+W, held until the keyboard timer has seen it.
    QTest::keyPress(w->InputText, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(w->InputText, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyPress(w->InputText, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return m_fDiagnosticSpew; }));
    QTest::keyRelease(w->InputText, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyRelease(w->InputText, Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(w->InputText, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(output().contains("KY debug display ON"));
    w->TransmitButton->click();
    type("Q");
    EXPECT_TRUE(output().contains("KY Q;"));
    EXPECT_EQ(textIn(w->OutputText, kDebugColour).count("KY Q;"), 1);
    EXPECT_EQ(w->DisplayStatus->text(), "KY Q;");
    // Not in "Main": shown all the same, not written.
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    EXPECT_FALSE(page().SendKyCommand("KY Z;"));
    EXPECT_TRUE(output().contains("KY Z;"));
    QTest::qWait(200);
    EXPECT_TRUE(heard("KY Z;").isEmpty());
}

} // namespace

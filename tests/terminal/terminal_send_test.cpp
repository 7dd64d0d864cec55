// Sending from the Terminal page to the simulated radio, over TCP and the
// pty, also at wire pace: the exact "KY" commands of each mode in chunks
// paced by the radio's confirmations, the echo turning green as the radio
// confirms it, and the boundary between sent and unsent input under every
// kind of edit: nothing typed is lost, nothing is sent twice.
#include "TerminalFixture.h"

#include "link/RadioBusy.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRadioButton>

using namespace Terminal;

namespace {

class Sending : public TerminalFixture, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(GetParam().route, GetParam().paced);
    }

    // Transmit switched off, and all the radio holds gone on the air (in
    // RTTY and PSK31 up to the end mark, which goes after any filler): the
    // radio sent the text once, and the blank of each idle filler that went
    // among it. Nothing of it is left to go on the air in the next case.
    void stopAndExpectOnAir(const QString& text, bool keyed)
    {
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] {
            return (!keyed || heard("KY \x04;").size() == 1) && sim.terminalWaiting().isEmpty();
        }));
        const QByteArray onAir = sim.terminalSent();
        const qsizetype fillers = heard("KY  \x7f;").size();
        EXPECT_EQ(onAir.count(' '), text.count(' ') + fillers) << onAir.toStdString();
        EXPECT_EQ(QByteArray(onAir).replace(' ', ""), text.toLatin1().replace(' ', ""));
    }
};

TEST_P(Sending, EachModeSendsItsCommandsAndTheEchoTurnsGreen)
{
    const struct {
        QRadioButton* Window1::*button;
        QByteArray command; // the first piece of "CQ=;" and Return
        QString confirmed;  // green once it has sent it all
    } modes[] = {
        // The prosign is one character in the radio and two in the echo.
        {&Window1::CWButton, "KY CQ=, ;", "CQBT, "},
        {&Window1::RTTYButton, "KY CQ=,\r\n;", "CQ=,\n"},
        {&Window1::PSKButton, "KY CQ=,\n;", "CQ=,\n"},
    };
    showTerminal();
    for (const auto& m : modes) {
        (w.get()->*m.button)->click();
        w->ClearButton->click();
        sim.clearLog();
        // Typed with transmit off: it waits in black.
        type("CQ=;");
        key(Qt::Key_Return);
        EXPECT_EQ(w->DisplayStatus->text(), "Press CTRL+T to toggle transmit");
        EXPECT_TRUE(heard("KY").isEmpty());
        w->TransmitButton->click();
        EXPECT_EQ(w->TransmitButton->text(), "Stop");
        ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
        EXPECT_EQ(heard("KY").value(0), m.command);
        EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "CQ=;\n"); // sent, greyed

        // Nothing is confirmed while the radio still holds it all, whatever
        // replies come meanwhile.
        const int polls = int(heard("TB;").size());
        ASSERT_TRUE(waitFor([&] { return heard("TB;").size() >= polls + 3; }));
        EXPECT_EQ(shownIn(kEchoGreen), "");
        sim.stepTerminal(64);
        ASSERT_TRUE(waitFor([&] { return !Terminal::m_strInput.size(); }));
        EXPECT_EQ(shownIn(kEchoGreen), m.confirmed);
        w->TransmitButton->click(); // off: in RTTY and PSK31 the end mark goes
        const bool cw = m.button == &Window1::CWButton;
        QTest::qWait(cw ? 300 : 0);
        EXPECT_TRUE(waitFor([&] { return heard("KY \x04;").size() == (cw ? 0 : 1); }));
    }
}

TEST_P(Sending, ChunksWaitForTheRadiosConfirmation)
{
    showTerminal();
    w->RTTYButton->click();
    type("HELLO WORLD");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    EXPECT_EQ(heard("KY"), QList<QByteArray>{"KY HELLO ;"});

    // Four of the six go: "TB" reports two waiting, four are confirmed and
    // four more may go.
    sim.stepTerminal(4);
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 2; }));
    EXPECT_EQ(heard("KY").value(1), "KY WORL;");
    EXPECT_EQ(shownIn(kEchoGreen), "HELL");
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(heard("KY"), (QList<QByteArray>{"KY HELLO ;", "KY WORL;", "KY D;"}));
    EXPECT_EQ(shownIn(kEchoGreen), "HELLO WORLD");
    EXPECT_EQ(sim.terminalSent(), "HELLO WORLD");
}

TEST_P(Sending, AReplyConfirmsOnlyWhatWentBeforeItsPoll)
{
    // Every reply comes late, as over a network, and the radio sends
    // nothing: a reply that left the radio before a piece of text reached
    // it says nothing of that text.
    delayReplies("^TB;$", 200);
    showTerminal();
    w->CWButton->click();
    w->TransmitButton->click();
    const QString text = "CQ CQ DE ZN7 K";
    for (QChar c : text) {
        // Each key just after a poll reached the radio: its reply, still on
        // the way, tells of the radio before the key's text came.
        const int polls = int(heard("TB;").size());
        ASSERT_TRUE(waitFor([&] { return heard("TB;").size() > polls; }));
        type(QString(c));
    }
    const int polls = int(heard("TB;").size());
    ASSERT_TRUE(waitFor([&] { return heard("TB;").size() >= polls + 3; }));
    EXPECT_EQ(shownIn(kEchoGreen), "");
    // The sender never had more out than three unconfirmed let go.
    EXPECT_LE(sim.terminalWaiting().size(), kChunk) << sim.terminalWaiting().toStdString();
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), QString::fromLatin1(sim.terminalWaiting()));

    ASSERT_TRUE(drainAll(20000));
    EXPECT_EQ(sim.terminalSent(), text.toLatin1());
    EXPECT_EQ(shownIn(kEchoGreen), text);
}

TEST_P(Sending, ARadioThatRestartsGivesTheTextItHeldBack)
{
    // The radio sends nothing until stepped, so any rate is a bound on what
    // it can send: one low enough that no scheduler makes a loss look like
    // sending.
    Terminal::m_fastestCps = {0.5, 0.5, 0.5};
    sim.setResetMs(0);
    showTerminal();
    w->CWButton->click();
    type("CQ=K");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return sim.terminalWaiting() == "CQ=K"; }));
    const int polls = int(heard("TB;").size());
    ASSERT_TRUE(waitFor([&] { return heard("TB;").size() >= polls + 2; }));
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "CQ=K");

    sim.switchOffAndOn();
    ASSERT_TRUE(waitFor([&] { return w->TransmitButton->text() == "Transmit"; }, 10000));
    EXPECT_EQ(w->DisplayStatus->text(), TerminalPage::kRestartedText);
    EXPECT_EQ(shownIn(kEchoGreen), ""); // never shown as sent
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), ""); // unsent again
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(sim.terminalSent().isEmpty());

    // It goes again when the person says so, once (the radio stepped by
    // hand again).
    Terminal::m_fastestCps.fill(std::numeric_limits<double>::infinity());
    w->TransmitButton->click();
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(heard("KY"), (QList<QByteArray>{"KY CQ=K;", "KY CQ=K;"}));
    EXPECT_EQ(sim.terminalSent(), "CQ=K");
    EXPECT_EQ(shownIn(kEchoGreen), "CQBTK");
}

// A "KY" command damaged on its way is refused ("?;"). The refusal is read
// before the next command goes (here the next poll): the text is unsent
// again, never shown as sent, transmit goes off and the status line says
// what the radio refused; switched on again, the text goes once.
TEST_P(Sending, TextTheRadioRefusedIsUnsentAgain)
{
    showTerminal();
    w->RTTYButton->click();
    // A poll answered (nothing before it is in question), then no poll
    // meanwhile: the next bytes the radio hears are the command's.
    ASSERT_TRUE(waitFor([&] { return heard("TB;").size() >= 1; }));
    w->TerminalTBtimer->setInterval(60000);
    ASSERT_TRUE(waitFor([&] { return !RadioBusy::isBusy(); }));
    QTest::qWait(50);
    zn7sim::FaultRule flip;
    flip.kind = zn7sim::FaultRule::FlipBit;
    flip.toRadio = true;
    flip.offset = 0;
    flip.bit = 6;
    flip.times = 1;
    sim.addFault(flip);
    type("CQ CQ");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return sim.commands().size() >= 1 && sim.commands().last().endsWith("Y CQ CQ;"); }));
    EXPECT_TRUE(heard("KY").isEmpty()); // the radio heard "\x0bY CQ CQ;"

    w->TerminalTBtimer->setInterval(250);
    w->TerminalTBtimer->start();
    ASSERT_TRUE(waitFor([&] { return w->TransmitButton->text() == "Transmit"; }));
    // (Found in the command's own wait, or before the next poll went.)
    const QString said = w->DisplayStatus->text();
    EXPECT_TRUE(said.startsWith("The ZN7 refused the command \"KY CQ CQ;\" (it answered \"?;\")")
                && said.endsWith(TerminalPage::kRefusedText))
        << said.toStdString();
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "");
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(m_strInput.isEmpty());
    EXPECT_TRUE(shownIn(kEchoGreen).isEmpty());

    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(heard("KY "), (QList<QByteArray>{"KY CQ CQ;"}));
    EXPECT_EQ(sim.terminalSent(), "CQ CQ");
    EXPECT_EQ(shownIn(kEchoGreen), "CQ CQ");
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "CQ CQ");
}

TEST_P(Sending, ARadioSendingAtItsOwnRateIsNeverTakenForARestart)
{
    // Late replies and a busy program only lengthen the time the radio is
    // granted: the program's own bounds, the radio's own pace.
    Terminal::m_fastestCps = FastestCps();
    delayReplies("^TB;$", 200);
    sim.setTerminalPaused(false);
    showTerminal();
    const QString text = "CQ CQ DE ZN7 ZN7 K";
    const std::pair<QRadioButton*, zn7sim::DataMode> modes[] = {
        {w->PSKButton, zn7sim::DataMode::PSK31}, {w->RTTYButton, zn7sim::DataMode::RTTY}};
    for (const auto& [mode, radioMode] : modes) {
        sim.setDataMode(radioMode); // each character in its own time in that mode
        mode->click();
        w->ClearButton->click();
        sim.clearTerminalSent();
        sim.clearLog();
        w->TransmitButton->click();
        type(text);
        ASSERT_TRUE(waitFor(
            [&] { return m_strInput.isEmpty() && m_cpInputUnsent == text.size(); }, 30000));
        ASSERT_TRUE(waitFor([&] { return shownIn(kEchoGreen).endsWith(text); }, 30000));
        EXPECT_EQ(sentTexts(), text);
        EXPECT_NE(w->DisplayStatus->text(), TerminalPage::kRestartedText);
        ASSERT_NO_FATAL_FAILURE(stopAndExpectOnAir(text, true));
    }
}

TEST_P(Sending, ARadioSendingItsShortestCharactersAtItsTopSpeedIsNeverTakenForARestart)
{
    // A fast radio empties its buffer between two polls: that is sending.
    // The whole text goes out once and is shown sent.
    Terminal::m_fastestCps = FastestCps();
    sim.setTerminalPaused(false);
    showTerminal();
    const struct {
        QRadioButton* Window1::*button;
        zn7sim::DataMode radioMode;
        double cwCps;       // CW: "E" and its gap (4 dots) this many a second
        double rttyBaud;    // RTTY: 7 bits a character (one stop bit)
        QChar character;    // the mode's shortest
    } cases[] = {
        {&Window1::CWButton, zn7sim::DataMode::CW, 18, 0, 'E'},
        {&Window1::CWButton, zn7sim::DataMode::CW, 20, 0, 'E'},
        {&Window1::CWButton, zn7sim::DataMode::CW, 25, 0, 'E'}, // 120 words a minute
        {&Window1::RTTYButton, zn7sim::DataMode::RTTY, 0, 75, 'E'},
        {&Window1::PSKButton, zn7sim::DataMode::PSK31, 0, 0, ' '}, // varicode "1": 96 ms with its gap
    };
    for (const auto& c : cases) {
        const QString text(40, c.character);
        SCOPED_TRACE(std::to_string(c.cwCps) + " " + std::to_string(c.rttyBaud) + " '"
                     + c.character.toLatin1() + "'");
        sim.setDataMode(c.radioMode);
        sim.setCwWpm(c.cwCps > 0 ? c.cwCps * 4.8 : 20);
        sim.setRttyBaud(c.rttyBaud > 0 ? c.rttyBaud : 45.45, 1);
        (w.get()->*c.button)->click();
        w->ClearButton->click();
        sim.clearTerminalSent();
        sim.clearLog();
        w->TransmitButton->click();
        type(text);
        const auto restarted = [&] { return w->DisplayStatus->text() == TerminalPage::kRestartedText; };
        ASSERT_TRUE(waitFor([&] {
            return restarted() || (m_strInput.isEmpty() && m_cpInputUnsent == text.size());
        }, 30000));
        ASSERT_FALSE(restarted());
        ASSERT_TRUE(waitFor([&] { return shownIn(kEchoGreen).endsWith(text); }, 30000));
        EXPECT_EQ(w->TransmitButton->text(), "Stop");
        EXPECT_EQ(sentTexts(), text); // each character written once
        ASSERT_NO_FATAL_FAILURE(stopAndExpectOnAir(text, c.radioMode != zn7sim::DataMode::CW));
    }
}

TEST_P(Sending, MemoriesWithMacrosGoOutInTheirMode)
{
    w->mPSKmemoriesCommandText[2] = "CQ DE ZN7[TXON][CRLF]";
    w->mCWmemoriesCommandText[2] = "cw text";
    showTerminal();
    QTest::mouseClick(w->PSKButton, Qt::LeftButton);
    QTest::mouseClick(w->MemButton[2], Qt::LeftButton); // switches transmit on by itself
    EXPECT_EQ(w->TransmitButton->text(), "Stop");
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(sentTexts(), "CQ DE ZN7\n");
    EXPECT_EQ(shownIn(kEchoGreen), "CQ DE ZN7\n");

    // Every line end of a memory is a line end, and no macro goes on the
    // air as letters (PSK31 sends brackets, CW drops only them).
    const QString memory = "[TXON]CQ DE TEST[CRLF]CQ DE TEST[nl]K[TXOFF] [txon]";
    w->mPSKmemoriesCommandText[3] = memory;
    w->mCWmemoriesCommandText[3] = memory;
    const struct {
        QRadioButton* Window1::*button;
        const char* sent;
    } modes[] = {{&Window1::PSKButton, "CQ DE TEST\nCQ DE TEST\nK "},
                 {&Window1::CWButton, "CQ DE TEST CQ DE TEST K "}};
    for (const auto& m : modes) {
        QTest::mouseClick(w.get()->*m.button, Qt::LeftButton);
        if (m_fTransmitAllowed)
            key(Qt::Key_Escape);
        sim.clearLog();
        QTest::mouseClick(w->MemButton[3], Qt::LeftButton);
        EXPECT_EQ(w->TransmitButton->text(), "Stop");
        ASSERT_TRUE(drainAll());
        EXPECT_EQ(sentTexts(), m.sent);
        // The stop acts at the idle check, which CW has not.
        const bool cw = m.button == &Window1::CWButton;
        EXPECT_TRUE(waitFor([&] { return m_fTransmitAllowed == cw; }));
    }
}

TEST_P(Sending, ReturnAndKeypadEnterAreLineEndsThatGoAtOnce)
{
    // With everything before it confirmed, a line end does not wait for a
    // key that may never come; the keypad's Enter is a Return too, never
    // the control character 3.
    showTerminal();
    const struct {
        QRadioButton* Window1::*button;
        QByteArray lineEnd;
    } modes[] = {{&Window1::RTTYButton, "\r\n"}, {&Window1::PSKButton, "\n"},
                 {&Window1::CWButton, " "}};
    for (const auto& m : modes) {
        QTest::mouseClick(w.get()->*m.button, Qt::LeftButton);
        if (!m_fTransmitAllowed)
            w->TransmitButton->click();
        type("AB");
        ASSERT_TRUE(drainAll());
        sim.clearLog();
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
        QTest::keyClick(w->InputText, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(waitFor([&] {
            sim.stepTerminal(64);
            return heard("KY").size() == 2;
        }));
        EXPECT_EQ(heard("KY"), QList<QByteArray>({"KY " + m.lineEnd + ";", "KY " + m.lineEnd + ";"}));
        ASSERT_TRUE(drainAll());
    }
    EXPECT_FALSE(sim.terminalSent().contains('\x03'));
    EXPECT_EQ(w->InputText->toPlainText(), "AB\n\nAB\n\nAB\n\n");
}

INSTANTIATE_TEST_SUITE_P(Links, Sending,
                         ::testing::Values(LinkCase{Route::Tcp, false}, LinkCase{Route::Pty, false},
                                           LinkCase{Route::Tcp, true}, LinkCase{Route::Pty, true}),
                         linkCaseName);

// ---------------------------------------------------------------------------
// The boundary under edits. "ABCD" has gone to the radio, "EFGH" waits
// behind it (three characters are unconfirmed, so nothing more goes); then
// one edit, then everything is let out.

struct EditCase {
    const char* name;
    std::function<void(TerminalFixture&, Window1&)> edit;
    QString sent;      // everything the radio got, in order
    QString textAfter; // the input area at the end
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Boundary : public TerminalFixture, public ::testing::WithParamInterface<EditCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(Route::Tcp);
        showTerminal();
        type("ABCD");
        w->TransmitButton->click();
        ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
        type("EFGH");
        ASSERT_EQ(m_cpInputUnsent, 4);
        ASSERT_EQ(heard("KY").size(), 1);
    }

};

TEST_P(Boundary, NothingTypedIsLostOrSentTwice)
{
    const EditCase& c = GetParam();
    c.edit(*this, *w);
    // Only text before the caret is taken: carry on typing at the end.
    select(int(m_inputText.size()));
    ASSERT_TRUE(drainAll()) << c.name;
    EXPECT_EQ(sentTexts(), c.sent) << c.name;
    EXPECT_EQ(w->InputText->toPlainText(), c.textAfter) << c.name;
    // Everything shown grey went out, nothing else.
    EXPECT_EQ(m_cpInputUnsent, m_inputText.size());
    EXPECT_EQ(m_inputText, OneBreakEach(w->InputText->toPlainText()));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, Boundary,
    ::testing::Values(
        EditCase{"cut_across_the_boundary",
                 [](TerminalFixture& f, Window1& w) {
                     f.select(2, 6);
                     QTest::keyClick(w.InputText, Qt::Key_X, Qt::ControlModifier);
                     EXPECT_EQ(QApplication::clipboard()->text(), "CDEF");
                 },
                 "ABCDGH", "ABGH"},
        EditCase{"cut_of_sent_text_only",
                 [](TerminalFixture& f, Window1& w) {
                     f.select(0, 3);
                     QTest::keyClick(w.InputText, Qt::Key_X, Qt::ControlModifier);
                 },
                 "ABCDEFGH", "DEFGH"},
        EditCase{"paste_with_the_caret_among_sent_text",
                 [](TerminalFixture& f, Window1& w) {
                     QApplication::clipboard()->setText("xy");
                     f.select(1);
                     QTest::keyClick(w.InputText, Qt::Key_V, Qt::ControlModifier);
                 },
                 "ABCDxyEFGH", "ABCDxyEFGH"},
        EditCase{"shift_insert_pastes_the_same_way",
                 [](TerminalFixture& f, Window1& w) {
                     QApplication::clipboard()->setText("xy");
                     f.select(0);
                     QTest::keyClick(w.InputText, Qt::Key_Insert, Qt::ShiftModifier);
                 },
                 "ABCDxyEFGH", "ABCDxyEFGH"},
        EditCase{"pasted_line_ends_are_line_ends",
                 [](TerminalFixture& f, Window1& w) {
                     QApplication::clipboard()->setText("1\r\n2");
                     f.select(8);
                     QTest::keyClick(w.InputText, Qt::Key_V, Qt::ControlModifier);
                 },
                 "ABCDEFGH1 2", "ABCDEFGH1\n2"},
        EditCase{"typing_over_a_selection_into_sent_text",
                 [](TerminalFixture& f, Window1&) {
                     f.select(2, 6);
                     f.type("z");
                 },
                 "ABCDzGH", "ABzGH"},
        EditCase{"typing_with_the_caret_among_sent_text",
                 [](TerminalFixture& f, Window1&) {
                     f.select(1);
                     f.type("q");
                 },
                 "ABCDqEFGH", "ABCDqEFGH"},
        EditCase{"return_among_sent_text",
                 [](TerminalFixture& f, Window1&) {
                     f.select(2);
                     f.key(Qt::Key_Return);
                 },
                 "ABCD EFGH", "ABCD\nEFGH"},
        EditCase{"drag_unsent_text_into_sent_text",
                 [](TerminalFixture& f, Window1& w) {
                     f.select(6, 8); // dragged within the area
                     w.terminalPage()->DropIntoInput("GH", 1, true);
                 },
                 "ABCDGHEF", "ABCDGHEF"},
        EditCase{"drop_from_elsewhere_among_sent_text",
                 [](TerminalFixture& f, Window1& w) {
                     f.select(8); // (Qt delivers drops only during a real drag)
                     w.terminalPage()->DropIntoInput("!!", 2, false);
                 },
                 "ABCD!!EFGH", "ABCD!!EFGH"},
        EditCase{"composed_text_among_sent_text",
                 [](TerminalFixture& f, Window1& w) {
                     f.select(1);
                     QInputMethodEvent composed;
                     composed.setCommitString("xyz");
                     QCoreApplication::sendEvent(w.InputText, &composed);
                 },
                 "ABCDxyzEFGH", "ABCDxyzEFGH"},
        EditCase{"undo_changes_nothing",
                 [](TerminalFixture&, Window1& w) {
                     QTest::keyClick(w.InputText, Qt::Key_Z, Qt::ControlModifier);
                     w.InputText->undo();
                 },
                 "ABCDEFGH", "ABCDEFGH"},
        EditCase{"delete_key_over_unsent_selection",
                 [](TerminalFixture& f, Window1&) {
                     f.select(4, 6);
                     f.key(Qt::Key_Delete);
                 },
                 "ABCDGH", "ABCDGH"},
        EditCase{"backspace_at_the_boundary_is_refused",
                 [](TerminalFixture& f, Window1&) {
                     f.select(4);
                     f.key(Qt::Key_Backspace);
                     f.key(Qt::Key_Left);
                     f.select(2);
                     f.key(Qt::Key_Delete);
                 },
                 "ABCDEFGH", "ABCDEFGH"},
        EditCase{"escape_with_transmit_on_stops_and_keeps_the_text",
                 [](TerminalFixture& f, Window1& w) {
                     f.key(Qt::Key_Escape);
                     EXPECT_EQ(w.TransmitButton->text(), "Transmit");
                     w.TransmitButton->click();
                 },
                 "ABCDEFGH", "ABCDEFGH"},
        EditCase{"control_w_deletes_the_unsent_text",
                 [](TerminalFixture& f, Window1&) {
                     f.key(Qt::Key_W, Qt::ControlModifier);
                     f.type("Z");
                 },
                 "ABCDZ", "ABCDZ"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST_F(TerminalFixture, ComposedTextGoesOutLikeTypedKeys)
{
    openOn(Route::Tcp);
    showTerminal();
    w->TransmitButton->click();
    // An input method shows its composition first, then puts the text in.
    QInputMethodEvent composing("ni", {});
    QCoreApplication::sendEvent(w->InputText, &composing);
    EXPECT_TRUE(m_inputText.isEmpty());
    QInputMethodEvent composed;
    composed.setCommitString("CQ");
    QCoreApplication::sendEvent(w->InputText, &composed);
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    EXPECT_EQ(heard("KY").value(0), "KY CQ;");
    EXPECT_EQ(w->InputText->toPlainText(), "CQ");
}

TEST_F(TerminalFixture, MiddleButtonPasteNeverLandsAmongSentText)
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        GTEST_SKIP() << "no selection clipboard on this platform";
    openOn(Route::Tcp);
    showTerminal();
    type("ABCD");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    QGuiApplication::clipboard()->setText("mid", QClipboard::Selection);
    const int y = w->InputText->cursorRect().center().y();
    QTest::mouseClick(w->InputText->viewport(), Qt::MiddleButton, {}, QPoint(2, y));
    EXPECT_EQ(w->InputText->toPlainText(), "ABCDmid");
    EXPECT_TRUE(heard("KY mid").isEmpty()); // a paste waits for the sender
    type("!");
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(sentTexts(), "ABCDmid!");
}

TEST_F(TerminalFixture, NothingIsGreyedAsSentWhenNothingCanBeWritten)
{
    openOn(Route::Tcp);
    showTerminal();
    w->TransmitButton->click();
    // The radio is not in its main firmware any more: typed text stays
    // black and unsent, and goes once it can.
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    type("CQ");
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(textIn(w->InputText, kProtectedGrey).isEmpty());
    EXPECT_TRUE(m_strInput.isEmpty());

    // Another operation holds the radio: the same.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    {
        RadioBusy::Guard other(QStringLiteral("test"));
        type("X");
        EXPECT_EQ(m_cpInputUnsent, 0);
    }
    // The link gone: the same, and transmit is switched back; a link that
    // comes back does not key the transmitter by itself.
    w->DataIO1->Close();
    type("Y");
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
    ASSERT_TRUE(w->DataIO1->Open(report));
    type("Z");
    EXPECT_EQ(m_cpInputUnsent, 0);
    w->TransmitButton->click();
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(sentTexts(), "CQXYZ");
}

} // namespace

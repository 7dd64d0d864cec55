// The terminal's sender against the simulated radio, without a window:
// text whose "KY" the radio refused, or may have refused (its "?;" damaged
// on the way into bytes that are no answer), is unsent again and said so,
// never shown as sent; a clean exchange sends and confirms it.
#include "support/SimLink.h"
#include "support/TestEnv.h"
#include "terminal/core/TerminalRadio.h"

#include <gtest/gtest.h>

using namespace Terminal;

namespace {

struct Sender : ::testing::Test, SimLink {
    void SetUp() override
    {
        ASSERT_TRUE(connect(Route::Tcp));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        sim.setDataMode(zn7sim::DataMode::CW);
        sim.setTerminalPaused(true);
        InitializeTerminal();
        InitializePermittedCharacters();
        m_fastestCps.fill(std::numeric_limits<double>::infinity());
        ResetInput(QStringLiteral("CQ DE ZN7"));
    }
    // A poll and its report.
    TerminalRadio::Outcome poll(TerminalRadio& radio)
    {
        TerminalRadio::Outcome out;
        if (!radio.StartPoll(&out))
            return out;
        io.Await([&] { return radio.TakePoll(); }, 2000, Wait::LinkOnly);
        return radio.FinishPoll();
    }
    static zn7sim::FaultRule flip(bool toRadio, int offset, int bit, int answer = -1)
    {
        zn7sim::FaultRule r;
        r.kind = zn7sim::FaultRule::FlipBit;
        r.toRadio = toRadio;
        r.offset = offset;
        r.bit = bit;
        r.answer = answer;
        r.times = 1;
        return r;
    }
};

} // namespace

TEST_F(Sender, TextGoesAndIsConfirmed)
{
    TerminalRadio radio(&io);
    TerminalRadio::Outcome out;
    const TerminalRadio::Step step = radio.SendNext(m_inputText.size(), CW, &out);
    EXPECT_TRUE(step.written);
    EXPECT_EQ(step.command, "KY CQ DE ;");
    EXPECT_EQ(m_cpInputUnsent, 6);
    sim.stepTerminal(6);
    out = poll(radio);
    EXPECT_TRUE(out.refusal.isEmpty());
    EXPECT_TRUE(out.matched);
    EXPECT_TRUE(m_strInput.isEmpty());
    EXPECT_EQ(m_cpInputUnsent, 6);
}

// The command's first letter turned on the way: the radio does not know it
// and answers "?;" - whole, or with its ";" turned into "?" on the way back.
TEST_F(Sender, TextTheRadioMayHaveRefusedIsUnsentAgain)
{
    const struct {
        const char* name;
        bool damagedRefusal;
        const char* said;
    } cases[] = {
        {"refused", false, "The ZN7 refused the command \"KY CQ DE ;\" (it answered \"?;\")"},
        {"its refusal damaged", true, "The ZN7 sent \"??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_cpInputUnsent = 0;
        m_strInput.clear();
        ForgetRadio();
        sim.clearFaults();
        TestEnv::waitUntil([&] { return false; }, 50);
        io.ReadAll();
        TerminalRadio radio(&io);
        sim.addFault(flip(true, 0, 6));
        if (c.damagedRefusal)
            sim.addFault(flip(false, 1, 2, 0));
        TerminalRadio::Outcome out;
        const TerminalRadio::Step step = radio.SendNext(m_inputText.size(), CW, &out);
        // Found in the command's own wait, or at the next poll.
        const TerminalRadio::Outcome next = poll(radio);
        const QString said = out.refusal.isEmpty() ? next.refusal : out.refusal;
        EXPECT_TRUE(said.startsWith(c.said)) << said.toStdString();
        EXPECT_EQ(m_cpInputUnsent, 0) << "shown sent: " << step.taken;
        EXPECT_EQ(out.unsent + next.unsent, 6);
        EXPECT_TRUE(m_strInput.isEmpty());
        EXPECT_TRUE(sim.terminalWaiting().isEmpty());
    }
}

// The radio refuses a command ("?;", here of a command damaged on its way)
// whose refusal comes late: not in the command's own wait but at the next
// poll, or before the next command goes. Text of an earlier command is still
// on its way then, and whose refusal it is cannot be told: everything the
// radio has not reported sent is unsent again, nothing of it is confirmed
// later, and what the radio did report sent stays sent.
TEST_F(Sender, ARefusalReadLateGivesBackAllTheRadioHasNotReportedSent)
{
    const struct {
        const char* name;
        DataMode mode;
        bool byTheNextCommand; // else by the next poll
    } cases[] = {
        {"at the next poll", CW, false},
        {"before the next command", RTTY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.stepTerminal(64);
        TestEnv::waitUntil([&] { return false; }, 50);
        io.ReadAll();
        ForgetRadio();
        m_strInput.clear();
        m_cpInputUnsent = 0;
        ResetInput(QStringLiteral("KLMNOPQR"));
        TerminalRadio radio(&io);

        TerminalRadio::Outcome out;
        ASSERT_TRUE(radio.SendNext(m_inputText.size(), c.mode, &out).written);
        sim.stepTerminal(4); // K, L, M and N go, O and P wait
        out = poll(radio);
        ASSERT_EQ(m_strInput, "OP");

        // "QR" goes; the radio hears it damaged and refuses it, late.
        sim.addFault(flip(true, 0, 6));
        zn7sim::FaultRule late;
        late.kind = zn7sim::FaultRule::Delay;
        late.match = "Y QR;";
        late.delayMs = 300;
        sim.addFault(late);
        const TerminalRadio::Step step = radio.SendNext(m_inputText.size(), c.mode, &out);
        ASSERT_TRUE(step.written); // nothing refused yet
        ASSERT_EQ(m_cpInputUnsent, 8);
        ASSERT_TRUE(out.refusal.isEmpty());

        if (c.byTheNextCommand) {
            ASSERT_TRUE(TestEnv::waitUntil([&] { return io.BytesAvailable() >= 2; }, 3000));
            out = {};
            EXPECT_FALSE(radio.SendText(EndOfTransmission(), c.mode, QString(), &out));
        } else {
            out = poll(radio);
        }
        EXPECT_TRUE(out.refusal.contains("KY QR;") && out.refusal.contains("\"?;\""))
            << out.refusal.toStdString();
        EXPECT_EQ(m_cpInputUnsent, 4); // K, L, M, N stay sent
        EXPECT_EQ(out.unsent, 4);
        EXPECT_TRUE(m_strInput.isEmpty());
        EXPECT_EQ(UnconfirmedInput(), 0);

        // Whatever the radio then reports, none of the text given back is
        // shown sent.
        sim.stepTerminal(64);
        out = poll(radio);
        out = poll(radio);
        EXPECT_TRUE(out.runs.isEmpty());
        EXPECT_EQ(m_cpInputUnsent, 4);
    }
}

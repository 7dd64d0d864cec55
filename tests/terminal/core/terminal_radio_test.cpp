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

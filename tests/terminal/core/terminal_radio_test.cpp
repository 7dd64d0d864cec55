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

// The program's link to the simulated radio, and a poll with its report.
struct PollingLink : SimLink {
    TerminalRadio::Outcome poll(TerminalRadio& radio)
    {
        TerminalRadio::Outcome out;
        if (!radio.StartPoll(&out))
            return out;
        io.Await([&] { return radio.TakePoll(); }, 2000, Wait::LinkOnly);
        return radio.FinishPoll();
    }
};

struct Sender : ::testing::Test, PollingLink {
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
// later, and what the radio did report sent stays sent. The same when the
// late refusal is itself damaged on its way back ("??"): bytes that may be
// a refusal leave the text's fate unknown just as well.
TEST_F(Sender, ARefusalReadLateGivesBackAllTheRadioHasNotReportedSent)
{
    const struct {
        const char* name;
        DataMode mode;
        bool byTheNextCommand; // else by the next poll
        bool damaged;          // the refusal's ";" turned into "?" on its way
    } cases[] = {
        {"at the next poll", CW, false, false},
        {"before the next command", RTTY, true, false},
        {"damaged, at the next poll", CW, false, true},
        {"damaged, before the next command", RTTY, true, true},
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
        if (c.damaged)
            sim.addFault(flip(false, 1, 2, 0));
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
        if (c.damaged)
            EXPECT_TRUE(out.refusal.contains("\"??") && out.refusal.contains("may be its refusal"))
                << out.refusal.toStdString();
        else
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

namespace {

// The radio on a clock the link drives, with a program that may be away
// for a while right after one of its writes (descheduled on a busy
// machine): the radio goes on sending meanwhile, and what it sent shows in
// the next report.
class StallingPeer : public LinkPeer {
public:
    explicit StallingPeer(SyncPeer& inner) : m_inner(inner) {}
    qint64 nowNs() const override { return m_inner.nowNs(); }
    void write(const QByteArray& bytes) override
    {
        m_inner.write(bytes);
        if (!stallAfter.isEmpty() && bytes.startsWith(stallAfter)) {
            stallAfter.clear();
            m_held += m_inner.advanceTo(m_inner.nowNs() + stallNs);
        }
    }
    qint64 nextEventNs() const override
    {
        return m_held.isEmpty() ? m_inner.nextEventNs() : m_inner.nowNs();
    }
    QByteArray advanceTo(qint64 ns) override { return std::exchange(m_held, {}) + m_inner.advanceTo(ns); }
    void waitBegins(qint64 deadlineNs) override { m_inner.waitBegins(deadlineNs); }
    void setLineSpeed(int bitsPerSecond) override { m_inner.setLineSpeed(bitsPerSecond); }

    QByteArray stallAfter; // the next write that begins so is followed by a stall
    qint64 stallNs = 0;

private:
    SyncPeer& m_inner;
    QByteArray m_held;
};

struct SlowProgram : ::testing::Test, PollingLink {
    std::unique_ptr<StallingPeer> peer;
    void SetUp() override
    {
        ASSERT_TRUE(connectSync(Route::Tcp));
        peer = std::make_unique<StallingPeer>(*syncPeer);
        io.setPeer(peer.get());
        ASSERT_TRUE(io.Open(report));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        InitializeTerminal();
        InitializePermittedCharacters();
        // The program's clock is the link's.
        setMicrosecondClock([this] { return quint64(syncPeer->nowNs() / 1000); });
    }
    void TearDown() override { setMicrosecondClock({}); }
};

} // namespace

// The radio sends its shortest characters at its top speed (RTTY "E" at 75
// baud with one stop bit: exactly the program's bound), and the program is
// away for a while right after it wrote the text or a poll. The time the
// radio had runs from the write, however late the program comes back: a
// slow program never takes a sending radio for one that lost its text.
TEST_F(SlowProgram, AStallAfterAWriteNeverMakesASendingRadioLookRestarted)
{
    const QByteArray stalls[] = {"KY ", "TB;"};
    for (const QByteArray& stallAfter : stalls) {
        SCOPED_TRACE(stallAfter.toStdString());
        ForgetRadio();
        m_lastReportAt = 0;
        m_strInput.clear();
        m_cpInputUnsent = 0;
        ResetInput(QStringLiteral("EEEEEE"));
        m_fastestCps = FastestCps();
        sim.setDataMode(zn7sim::DataMode::RTTY);
        sim.setRttyBaud(75, 1);
        sim.setTerminalPaused(false);
        TerminalRadio radio(&io);

        peer->stallAfter = stallAfter;
        peer->stallNs = 600'000'000; // the six take 560 ms
        TerminalRadio::Outcome out;
        ASSERT_TRUE(radio.SendNext(m_inputText.size(), RTTY, &out).written);
        ASSERT_EQ(m_cpInputUnsent, 6);
        const TerminalRadio::Outcome first = poll(radio);
        // A stall after the poll: its report told of the radio before it
        // sent, and the next tells of all six gone.
        const TerminalRadio::Outcome second = poll(radio);
        EXPECT_FALSE(first.restarted || second.restarted);
        EXPECT_EQ(m_cpInputUnsent, 6);
        EXPECT_TRUE(m_strInput.isEmpty());
        EXPECT_EQ(sim.terminalSent().right(6), "EEEEEE");
    }
}

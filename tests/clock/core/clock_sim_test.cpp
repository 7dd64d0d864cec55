// The clock's radio exchanges against the simulated radio, over both links
// and with the bytes carried at the wire rate: the switch to command-set
// mode 1 and what a reply (or none) leaves to restore, the setting of the
// clock with exactly its taps and its read-back, and the reader, which
// keeps a time only while the radio reports one and holds the radio for
// its whole exchange.
#include "base/App.h"
#include "base/Globals.h"
#include "clock/core/ClockExchange.h"
#include "clock/core/GetQ9Time.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

namespace {

struct Link {
    Route route;
    bool paced;
};
void PrintTo(const Link& l, std::ostream* os) { *os << routeName(l.route) << (l.paced ? "Paced" : ""); }

struct ClockSim : ::testing::TestWithParam<Link>, SimLink {
    void SetUp() override
    {
        sim.setPacing(GetParam().paced);
        ASSERT_TRUE(connect(GetParam().route, 38400));
        sim.setClockManual(true);
    }
    // Bytes written straight to the radio, taken in before going on.
    void send(const QByteArray& bytes)
    {
        const quint64 heard = sim.bytesReceived();
        io.Write(bytes);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.bytesReceived() >= heard + bytes.size(); }, 5000));
        io.Pause(20, Wait::LinkOnly);
        io.Flush();
        sim.clearLog();
    }
    QList<QByteArray> commandsWhenHeard(int n)
    {
        TestEnv::waitUntil([&] { return sim.commands().size() >= n; }, 10000);
        return sim.commands();
    }
    static zn7sim::FaultRule rule(zn7sim::FaultRule::Kind kind, const QString& match,
                                  const QByteArray& data = {})
    {
        zn7sim::FaultRule r;
        r.kind = kind;
        r.match = match;
        r.data = data;
        return r;
    }
};

std::string linkName(const ::testing::TestParamInfo<Link>& info)
{
    return std::string(routeName(info.param.route)) + (info.param.paced ? "Paced" : "");
}

} // namespace

TEST_P(ClockSim, ModeZeroIsSwitchedAndComesBackOnClosing)
{
    const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1();
    EXPECT_TRUE(mode.valid);
    EXPECT_EQ(mode.restore, "Q90;");
    EXPECT_EQ(commandsWhenHeard(2), (QList<QByteArray>{"q9;", "Q91;"}));
    EXPECT_EQ(sim.commandSet(), '1');

    ClockExchange::SendClosing(mode.restore);
    EXPECT_EQ(commandsWhenHeard(4), (QList<QByteArray>{"q9;", "Q91;", "Q90;", "MN255;"}));
    EXPECT_EQ(sim.commandSet(), '0');
}

TEST_P(ClockSim, ModeOneAndOtherModes)
{
    send("Q91;");
    Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1();
    EXPECT_TRUE(mode.valid && mode.mode1);
    EXPECT_TRUE(mode.restore.isEmpty());
    EXPECT_EQ(commandsWhenHeard(1), QList<QByteArray>{"q9;"});

    // The hidden command mode is what the radio reported: it goes back.
    send("Q9H;");
    mode = ClockExchange::SwitchToMode1();
    EXPECT_EQ(mode.restore, "Q9H;");
    ClockExchange::SendClosing(mode.restore);
    commandsWhenHeard(4);
    EXPECT_EQ(sim.commandSet(), 'H');
}

// A reply that is no mode, or none: nothing is switched and nothing will be
// "restored" on closing. The answer is read to its ";": one too short is no
// mode at once, silence waits its 101 looks.
TEST_P(ClockSim, NoModeIsGuessed)
{
    const struct {
        const char* name;
        zn7sim::FaultRule fault;
        bool waitsItsWhileOut;
    } cases[] = {
        {"garbled", rule(zn7sim::FaultRule::Garble, "^q9;$"), false},
        {"short", rule(zn7sim::FaultRule::Replace, "^q9;$", "Q9;"), false},
        {"long", rule(zn7sim::FaultRule::Replace, "^q9;$", "Q90X;"), false},
        {"refused", rule(zn7sim::FaultRule::Refuse, "^q9;$"), false},
        {"missing", rule(zn7sim::FaultRule::Drop, "^q9;$"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.addFault(c.fault);
        sim.clearLog();
        QElapsedTimer t;
        t.start();
        QString refusal;
        const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1(&refusal);
        if (c.waitsItsWhileOut)
            EXPECT_GE(t.elapsed(), ClockExchange::kLooks * ClockExchange::kLookMs - 15);
        EXPECT_FALSE(mode.valid);
        EXPECT_TRUE(mode.restore.isEmpty());
        EXPECT_EQ(refusal.isEmpty(), QByteArray(c.name) != "refused") << refusal.toStdString();
        io.Pause(100, Wait::LinkOnly);
        EXPECT_EQ(sim.commands(), QList<QByteArray>{"q9;"});
        EXPECT_EQ(sim.commandSet(), '0');
        io.Flush();
    }
}

// The mode's answer is its first whole answer: what stands behind it is no
// part of it (and is logged), and a doubled answer is read once.
TEST_P(ClockSim, TheModesAnswerIsReadWhole)
{
    for (const QByteArray& answer : {QByteArray("Q90;;"), QByteArray("Q90;Q90;")}) {
        SCOPED_TRACE(answer.toStdString());
        send("Q90;");
        sim.clearFaults();
        sim.addFault(rule(zn7sim::FaultRule::Replace, "^q9;$", answer));
        const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1();
        EXPECT_TRUE(mode.valid && !mode.mode1);
        EXPECT_EQ(mode.restore, "Q90;");
        EXPECT_EQ(commandsWhenHeard(2), (QList<QByteArray>{"q9;", "Q91;"}));
        EXPECT_EQ(sim.commandSet(), '1');
    }
}

struct SetCase {
    const char* name;
    QTime radio, pc;
    QList<QByteArray> taps; // after "mn073;"
};

TEST_P(ClockSim, SettingSendsExactlyItsTaps)
{
    const auto n = [](int count, const char* tap) { return QList<QByteArray>(count, tap); };
    const SetCase cases[] = {
        {"Equal", QTime(10, 20, 30), QTime(10, 20, 30), {"SWT20;"}},
        {"HoursOnly", QTime(10, 20, 30), QTime(12, 20, 30), QList<QByteArray>{"SWT20;", "SWT19;"} + n(2, "UP;")},
        {"SecondsOnly", QTime(10, 20, 30), QTime(10, 20, 33),
         QList<QByteArray>{"SWT20;"} + n(3, "UP;") + QList<QByteArray>{"SWT27;"}},
        {"MinutesOnly", QTime(10, 20, 30), QTime(10, 18, 30),
         QList<QByteArray>{"SWT20;", "SWT27;"} + n(2, "DN;") + QList<QByteArray>{"SWT19;"}},
        {"SecondsDownNotAround", QTime(10, 20, 59), QTime(10, 20, 0),
         QList<QByteArray>{"SWT20;"} + n(59, "DN;") + QList<QByteArray>{"SWT27;"}},
        {"AllFar", QTime(23, 0, 58), QTime(0, 59, 2),
         QList<QByteArray>{"SWT20;"} + n(56, "DN;") + QList<QByteArray>{"SWT27;"} + n(59, "UP;")
             + QList<QByteArray>{"SWT19;"} + n(23, "DN;")},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setClockTime(c.radio);
        send("mn073;");
        ClockExchange::SetClock(c.radio.toString("hh:mm:ss"), [&] {
            return Q9Clock::Hms{c.pc.hour(), c.pc.minute(), c.pc.second()};
        });
        EXPECT_EQ(commandsWhenHeard(int(c.taps.size())), c.taps);
        EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), c.pc.toString("hh:mm:ss"));
        send("MN255;");
    }
}

// Every comparison takes the PC time as it is then: a switch between UTC
// and local time in the middle counts for the fields still to come.
TEST_P(ClockSim, ThePcTimeIsReadAtEachComparison)
{
    sim.setClockTime(QTime(10, 20, 30));
    send("mn073;");
    int calls = 0;
    ClockExchange::SetClock("10:20:30", [&] {
        return ++calls <= 2 ? Q9Clock::Hms{10, 20, 31} : Q9Clock::Hms{10, 25, 31};
    });
    EXPECT_EQ(commandsWhenHeard(9), (QList<QByteArray>{"SWT20;", "UP;", "SWT27;", "UP;", "UP;", "UP;",
                                                       "UP;", "UP;", "SWT19;"}));
    EXPECT_EQ(sim.clockTime(), QTime(10, 25, 31));
}

// The checked setting: the taps start from the radio's time read at once,
// and a field that rolled over on the radio while it was being set (the
// taps never carry) is caught by reading the clock back and set again.
TEST_P(ClockSim, ACheckedSettingEndsAtThePcTime)
{
    using ClockExchange::SetResult;
    const struct {
        const char* name;
        QTime radio;     // when the setting starts
        qint64 runsOnMs; // the radio's clock moves on this much just after "SWT20;"
        QTime pc;
        int settings;    // passes of switch taps
    } cases[] = {
        {"Plain", QTime(10, 20, 30), 0, QTime(10, 45, 10), 1},
        {"MinuteRollsOver", QTime(10, 20, 59), 1000, QTime(10, 45, 10), 2},
        {"Midnight", QTime(23, 59, 59), 1000, QTime(0, 0, 5), 2},
        {"HourRollsOver", QTime(6, 59, 59), 1000, QTime(7, 30, 0), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setClockTime(c.radio);
        send("mn073;");
        bool moved = false;
        const Q9Clock::Hms target{c.pc.hour(), c.pc.minute(), c.pc.second()};
        const SetResult r = ClockExchange::SetClockChecked(
            [&] {
                if (!moved) { // the first comparison comes right after "SWT20;"
                    moved = true;
                    sim.advanceClock(c.runsOnMs);
                }
                return target;
            },
            [&] { return target; });
        EXPECT_EQ(r, SetResult::Set);
        EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), c.pc.toString("hh:mm:ss"));
        const QList<QByteArray> cmds = sim.commands();
        // Read (twice, agreeing) before anything is tapped, and after each
        // pass of taps.
        EXPECT_EQ(cmds.mid(0, 2), (QList<QByteArray>{"DS;", "DS;"}));
        EXPECT_EQ(cmds.count("SWT20;"), c.settings);
        EXPECT_EQ(cmds.count("DS;"), 2 * (1 + c.settings));
        send("MN255;");
    }
}

// No time from the radio first: nothing is tapped (a silent radio is asked
// once, answers that hold no time until two reads could have agreed). Taps
// the radio ignores: the setting is tried kPasses times, then not
// confirmed.
TEST_P(ClockSim, ACheckedSettingNeedsTheRadiosTime)
{
    using ClockExchange::SetResult;
    sim.setClockTime(QTime(10, 20, 30));
    send("mn073;");
    const auto pc = [] { return Q9Clock::Hms{11, 0, 0}; };
    for (const auto kind : {zn7sim::FaultRule::Drop, zn7sim::FaultRule::Garble}) {
        sim.clearFaults();
        sim.addFault(rule(kind, "^DS;$"));
        sim.clearLog();
        EXPECT_EQ(ClockExchange::SetClockChecked(pc, pc), SetResult::NoReading);
        EXPECT_EQ(sim.commands(), QList<QByteArray>(kind == zn7sim::FaultRule::Drop ? 1 : ClockExchange::kReadsToAgree,
                                                    "DS;"));
    }
    sim.clearFaults();
    sim.addFault(rule(zn7sim::FaultRule::Ignore, "^(UP|DN);$"));
    sim.clearLog();
    EXPECT_EQ(ClockExchange::SetClockChecked(pc, pc), SetResult::NotConfirmed);
    EXPECT_EQ(commandsWhenHeard(1).count("SWT20;"), ClockExchange::kPasses);
    EXPECT_EQ(sim.clockTime(), QTime(10, 20, 30));
}

TEST_P(ClockSim, TheReaderStoresOnlyATime)
{
    sim.setClockTime(QTime(12, 34, 56));
    send("mn073;");
    GetQ9Time reader;
    const auto read = [&] {
        reader.Run();
        EXPECT_TRUE(reader.isRunning());
        EXPECT_TRUE(TestEnv::waitUntil([&] { return !reader.isRunning(); }, 5000));
    };
    read();
    EXPECT_EQ(Globals::m_Q9Time, "12:34:56");
    EXPECT_EQ(ClockExchange::ReadClock(), "12:34:56");

    // Whatever is not a time (a garbled reply, a whole reply from another
    // display such as the frequency once the radio has left the time menu,
    // part of a reply, none) means the radio's time is no longer known:
    // the time kept goes, as it does for silence.
    const struct {
        const char* name;
        zn7sim::FaultRule fault;
    } faults[] = {
        {"garbled", rule(zn7sim::FaultRule::Garble, "^DS;$")},
        {"short", rule(zn7sim::FaultRule::Replace, "^DS;$", "DSTM12;")},
        {"missing", rule(zn7sim::FaultRule::Drop, "^DS;$")},
        {"not a time", rule(zn7sim::FaultRule::Replace, "^DS;$", "DSTM99\xB9" "9\xB9" "9  ;")},
        {"the frequency", rule(zn7sim::FaultRule::Replace, "^DS;$", "DS   14060\xB0" "0;")},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        sim.clearFaults();
        sim.addFault(f.fault);
        Globals::m_Q9Time = "11:11:11";
        read();
        EXPECT_EQ(Globals::m_Q9Time, "");
        Globals::m_Q9Time.clear();
        read();
        EXPECT_TRUE(Globals::m_Q9Time.isEmpty());
    }
    sim.clearFaults();

    // A read gives way to an operation that holds the radio, and a killed
    // read stores nothing.
    {
        RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
        sim.clearLog();
        reader.Run();
        EXPECT_FALSE(reader.isRunning());
        EXPECT_TRUE(sim.commands().isEmpty());
    }
    reader.Run();
    reader.Kill();
    EXPECT_FALSE(reader.isRunning());
    io.Pause(100, Wait::RunEvents);
    EXPECT_TRUE(Globals::m_Q9Time.isEmpty());
}

// The display's answer is read to its ";" and taken only at its length:
// thirteen bytes. A byte doubled or lost on the way gives no time (the
// fields it shifts are never read as one), an answer split on the way is
// taken whole, and what stands behind the answer is no part of it.
TEST_P(ClockSim, TheDisplaysAnswerIsReadWholeAndOnlyAtItsLength)
{
    sim.setClockTime(QTime(12, 34, 56));
    send("mn073;");
    const QByteArray display = "DSTM12\xB3" "4\xB5" "6  ;";
    zn7sim::FaultRule split = rule(zn7sim::FaultRule::Split, "^DS;$");
    split.splitAt = {6};
    split.delayMs = 300;
    const struct {
        const char* name;
        zn7sim::FaultRule fault;
        const char* time;
    } cases[] = {
        {"a blank doubled", rule(zn7sim::FaultRule::Replace, "^DS;$", "DSTM12\xB3" "4\xB5" "6   ;"), ""},
        {"a blank lost", rule(zn7sim::FaultRule::Replace, "^DS;$", "DSTM12\xB3" "4\xB5" "6 ;"), ""},
        {"split", split, "12:34:56"},
        {"another answer behind it", rule(zn7sim::FaultRule::Replace, "^DS;$", display + "XT1;"), "12:34:56"},
        {"doubled", rule(zn7sim::FaultRule::Replace, "^DS;$", display + display), "12:34:56"},
    };
    GetQ9Time reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.addFault(c.fault);
        Globals::m_Q9Time = "11:11:11";
        reader.Run();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !reader.isRunning(); }, 5000));
        EXPECT_EQ(Globals::m_Q9Time, c.time);
        sim.clearFaults();
        sim.addFault(c.fault);
        EXPECT_EQ(ClockExchange::ReadClock(), c.time);
        // Whatever stood behind is read before the next question goes: the
        // next answer is that question's own.
        sim.clearFaults();
        EXPECT_EQ(ClockExchange::ReadClock(), "12:34:56");
    }
}

// A tap damaged on its way is refused ("?;"): the setting stops there,
// saying which command the radio refused, and taps no more (the refusal is
// read before the next tap goes, or with it when it comes that late).
TEST_P(ClockSim, ARefusedTapStopsTheSettingAndSaysSo)
{
    using ClockExchange::SetResult;
    sim.setClockTime(QTime(10, 20, 30));
    send("mn073;");
    // Two reads that agree ("DS;" twice), "SWT20;", three taps, then the
    // fourth tap's first letter turned into a control character.
    zn7sim::FaultRule flip;
    flip.kind = zn7sim::FaultRule::FlipBit;
    flip.toRadio = true;
    flip.offset = 3 + 3 + 6 + 3 * 3;
    flip.bit = 6;
    flip.times = 1;
    sim.addFault(flip);
    const auto pc = [] { return Q9Clock::Hms{10, 20, 40}; };
    QString refusal;
    EXPECT_EQ(ClockExchange::SetClockChecked(pc, pc, &refusal), SetResult::Refused);
    EXPECT_TRUE(refusal.contains("\"UP;\"") && refusal.contains("(it answered \"?;\")"))
        << refusal.toStdString();
    io.Pause(200, Wait::LinkOnly);
    const QList<QByteArray> cmds = sim.commands();
    EXPECT_EQ(cmds.mid(0, 6), (QList<QByteArray>{"DS;", "DS;", "SWT20;", "UP;", "UP;", "UP;"}));
    // How many taps went before the refusal came back depends on how soon
    // the radio answered; the setting never goes on to the minutes after it.
    EXPECT_LT(cmds.mid(7).count("UP;"), 6);
    EXPECT_FALSE(cmds.contains("SWT27;"));
    EXPECT_NE(sim.clockTime(), QTime(10, 20, 40));
    send("MN255;");
}

// An operation that takes the radio while a read waits for its reply: the
// read takes its reply in first, so what the operation reads after its
// first command is that command's reply alone.
TEST_P(ClockSim, AReadInFlightEndsBeforeAnotherOperationBegins)
{
    sim.setClockTime(QTime(12, 34, 56));
    send("mn073;");
    GetQ9Time reader;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Globals::m_Q9Time.clear();
        reader.Run();
        ASSERT_TRUE(reader.isRunning());
        RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
        EXPECT_FALSE(reader.isRunning());
        EXPECT_EQ(Globals::m_Q9Time, "12:34:56");
        EXPECT_EQ(SaveRestoreZN7Config::SendCommandGetResponse("RVM;"), "RVM03.83;");
    }
}

// The reader holds the radio from its query to its reply: another window
// that takes in whatever arrives while the radio is free (the Command
// Tester's echo area does) never sees the clock's reply, and while another
// exchange holds the radio no read starts.
TEST_P(ClockSim, AReadHoldsTheRadioFromItsQueryToItsReply)
{
    sim.setClockTime(QTime(12, 34, 56));
    send("mn073;");
    GetQ9Time reader;
    QByteArray takenByOther;
    QTimer other;
    other.setInterval(1);
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (!RadioBusy::isBusy())
            takenByOther += io.ReadAll();
    });
    other.start();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        Globals::m_Q9Time.clear();
        reader.Run();
        ASSERT_TRUE(reader.isRunning());
        EXPECT_TRUE(RadioBusy::isBusy());
        EXPECT_EQ(RadioBusy::holder(), "Set ZN7 Time");
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !reader.isRunning(); }, 5000));
        EXPECT_FALSE(RadioBusy::isBusy());
        EXPECT_EQ(Globals::m_Q9Time, "12:34:56");
    }
    other.stop();
    EXPECT_TRUE(takenByOther.isEmpty()) << takenByOther.toStdString();

    RadioBusy::Hold tester;
    ASSERT_TRUE(tester.take(QStringLiteral("Command Tester")));
    sim.clearLog();
    reader.Run();
    EXPECT_FALSE(reader.isRunning());
    io.Pause(100, Wait::LinkOnly);
    EXPECT_TRUE(sim.commands().isEmpty());
}

// The read-back after a setting counts the radio as set when it is within
// two seconds of the PC, the short way round the clock: a radio a second
// behind or ahead, also across midnight, is not tapped again; one three
// seconds out is set again from that reading.
TEST_P(ClockSim, TheReadBackComparesTheShortWayRound)
{
    using ClockExchange::SetResult;
    const struct {
        const char* name;
        QTime radio;
        int pcAheadS; // the PC's time at the read-back, against the radio's
        int settings; // passes of switch taps
    } cases[] = {
        {"RadioBehind", QTime(10, 20, 30), 1, 1},
        {"RadioAhead", QTime(10, 20, 30), -1, 1},
        {"RadioBehindAcrossMidnight", QTime(23, 59, 59), 2, 1},
        {"RadioAheadAcrossMidnight", QTime(0, 0, 1), -2, 1},
        {"ThreeSecondsOut", QTime(10, 20, 30), 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setClockTime(c.radio);
        send("mn073;");
        const QTime pcThen = c.radio.addSecs(c.pcAheadS);
        const auto hms = [](const QTime& t) { return Q9Clock::Hms{t.hour(), t.minute(), t.second()}; };
        // The taps aim at the radio's own time: only the read-back differs.
        EXPECT_EQ(ClockExchange::SetClockChecked([&] { return hms(c.radio); }, [&] { return hms(pcThen); }),
                  SetResult::Set);
        EXPECT_EQ(sim.commands().count("SWT20;"), c.settings);
        EXPECT_EQ(sim.clockTime(), c.settings == 1 ? c.radio : pcThen);
        send("MN255;");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ClockSim,
                         ::testing::Values(Link{Route::Tcp, false}, Link{Route::Pty, false},
                                           Link{Route::Tcp, true}, Link{Route::Pty, true}),
                         linkName);

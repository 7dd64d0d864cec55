// The wizard's command exchange in real time against the simulated radio:
// one attempt when the radio answers, five when it is silent, a reply taken
// only once its ";" is there and then whole, input left from before read
// and named before every command on both kinds of link (never flushed, never
// taken for the reply), a refusal that stops the step, a flood that is no
// reply not kept. Then the log's texts without a radio.
#include "CalibrationSim.h"

#include "calibration/core/CalibrationReplies.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

struct CalibrationExchange : ::testing::Test, SimLink {
    LogReport out;
    std::unique_ptr<TxGainCalibration> run;
    void SetUp() override
    {
        ASSERT_TRUE(connect(Route::Tcp));
        run = std::make_unique<TxGainCalibration>(out);
    }
};

struct Drain : ::testing::TestWithParam<Route>, SimLink {
    LogReport out;
};

zn7sim::FaultRule rule(zn7sim::FaultRule::Kind kind, const QString& match, int times = -1)
{
    zn7sim::FaultRule r;
    r.kind = kind;
    r.match = match;
    r.times = times;
    return r;
}

} // namespace

TEST_F(CalibrationExchange, AnAnswerAtOnceTakesOneAttempt)
{
    Globals::m_TraceMode = true;
    EXPECT_EQ(run->SendCommandAndGetResponse("SetReceive", "TQ;", 500), "TQ0;");
    EXPECT_EQ(sim.commands(), QList<QByteArray>{"TQ;"});
    ASSERT_EQ(out.log.size(), 2);
    EXPECT_EQ(out.log[0], "SetReceive Send \"TQ;\"");
    EXPECT_TRUE(QRegularExpression("^SetReceive Response \"TQ0;\"   \\d+ ms$").match(out.log[1]).hasMatch())
        << out.log[1].toStdString();

    // Without trace mode a good exchange leaves no line.
    Globals::m_TraceMode = false;
    out.log.clear();
    EXPECT_EQ(run->SendCommandAndGetResponse("SetReceive", "TQ;", 500), "TQ0;");
    EXPECT_TRUE(out.log.isEmpty());
}

TEST_F(CalibrationExchange, ASilentRadioGetsFiveAttemptsOfTheWholeTimeout)
{
    sim.setMode(zn7sim::Mode::Silent);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 60), QString());
    EXPECT_GE(t.elapsed(), 5 * 60);
    EXPECT_EQ(sim.commands(), QList<QByteArray>(5, "FA;"));
    EXPECT_EQ(out.log, QStringList{"TxGainSaveVfoA ZN7 did not respond to command \"FA;\""});
}

// Pending bytes that are no reply (a flood without ";") are not kept: the
// next attempt gets the radio's answer.
TEST_F(CalibrationExchange, AFloodIsNotKept)
{
    zn7sim::FaultRule flood = rule(zn7sim::FaultRule::Replace, "^FA;$", 1);
    flood.data = QByteArray(4000, 'A');
    sim.addFault(flood);
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 100), "FA00014060000;");
    EXPECT_EQ(sim.commands().size(), 2);
}

TEST_F(CalibrationExchange, AnEmptyCommandWritesNothingAndStillWaits)
{
    Globals::m_TraceMode = true;
    QElapsedTimer t;
    t.start();
    run->SendCommandNoResponse("TxGainRestore", "", 100.9);
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(out.log, (QStringList{"TxGainRestore Send ''", "TxGainRestore Timer Elapsed  100 ms"}));
}

// The reply is the first whole answer of the command's kind; what stands
// behind it (an answer nobody asked for, a second copy) is read with it and
// named, in the trace and, with verbose logging on, in the activity log:
// never taken for the reply, never dropped unsaid.
TEST_F(CalibrationExchange, WhatStandsBehindTheReplyIsNamedNotDropped)
{
    zn7sim::FaultRule behind = rule(zn7sim::FaultRule::Replace, "^TQ;$", 1);
    behind.data = "TQ0;XT1;TQ0;";
    sim.addFault(behind);
    Globals::m_TraceMode = true;
    Globals::m_Verbose = true;
    QString activity;
    Globals::setStatusSink({nullptr, [&] { activity += Globals::m_StatusMsg + '\n'; }, nullptr});
    EXPECT_EQ(run->SendCommandAndGetResponse("SetReceive", "TQ;", 500), "TQ0;");
    const QString named = "With \"TQ;\" the ZN7 also sent: unasked \"XT1;TQ0;\"";
    EXPECT_TRUE(out.log.contains(named)) << out.log.join('\n').toStdString();
    EXPECT_TRUE(activity.contains(named)) << activity.toStdString();
    // The next command's reply is its own.
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 500), "FA00014060000;");
    Globals::clearStatusSink();
    Globals::m_TraceMode = false;
    Globals::m_Verbose = false;
}

// An answer left from before (to a setter that drew one, to a command
// written outside the exchange) is read before the next command goes out,
// never flushed unread nor taken for the reply: the trace names it as
// unasked, on a serial link and on the network adapter alike.
TEST_P(Drain, InputFromBeforeIsNeverTakenForTheReply)
{
    ASSERT_TRUE(connect(GetParam(), 38400));
    Globals::m_TraceMode = true;
    TxGainCalibration run(out);

    // "MP005;" answers the query behind the setter: no refusal.
    EXPECT_TRUE(run.SendCommandNoResponse("SelectMenuTunePower", "MN058;MP;", 15));
    EXPECT_EQ(run.SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 500), "FA00014060000;");

    io.Write(QByteArray("BN;"));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return io.BytesAvailable() >= 5; }, 3000));
    EXPECT_TRUE(run.SendCommandNoResponse("TxGainSetPower", "PC004;", 15));
    EXPECT_EQ(io.BytesAvailable(), 0);
    EXPECT_EQ(run.SendCommandAndGetResponse("TxGainSavePower", "PC;", 500), "PC004;");
    // The answer behind the setter is named with the setter, or, where it
    // came only after the next command went (a busy machine), with that one.
    EXPECT_EQ(out.log.filter(QRegularExpression(
                             "^With \"(MN058;MP;|FA;)\" the ZN7 also sent: unasked \"MP005;\"$")).size(),
              1)
        << out.log.join('\n').toStdString();
    EXPECT_TRUE(out.log.contains("With \"PC004;\" the ZN7 also sent: unasked \"BN05;\""))
        << out.log.join('\n').toStdString();
    EXPECT_TRUE(out.summaryLines.isEmpty());
    Globals::m_TraceMode = false;
}

INSTANTIATE_TEST_SUITE_P(Link, Drain, ::testing::Values(Route::Tcp, Route::Pty),
                         [](const auto& info) { return std::string(routeName(info.param)); });

// What the exchange takes for the reply is the answer to its own command,
// whatever else arrives around it and however its bytes are timed: a reply
// in pieces is taken whole; the tail of an earlier attempt's reply, a late
// answer to another command, a refusal or another command's answer in
// front of it are no reply; with no answer of its own the result is empty
// and the log says what came instead.
namespace {
struct ReplyCase {
    const char* name;
    zn7sim::FaultRule fault;
    QByteArray writtenBefore; // sent ahead of the exchange, its answer not awaited
    QString command;
    int timeoutMs;
    QString reply;
    QStringList log;
};

zn7sim::FaultRule withData(zn7sim::FaultRule r, const QByteArray& data)
{
    r.data = data;
    return r;
}
zn7sim::FaultRule split(const char* match, int at, int gapMs)
{
    zn7sim::FaultRule r = rule(zn7sim::FaultRule::Split, match, 1);
    r.splitAt = {at};
    r.delayMs = gapMs;
    return r;
}
zn7sim::FaultRule delayed(const char* match, int ms)
{
    zn7sim::FaultRule r = rule(zn7sim::FaultRule::Delay, match, 1);
    r.delayMs = ms;
    return r;
}

const ReplyCase kReplyCases[] = {
    {"InPieces", split("^TQ;$", 2, 80), {}, "TQ;", 500, "TQ0;", {}},
    // "TQ" in time, its "0;" only after the attempt gave up: the next
    // attempt's reply is the one behind that tail.
    {"LateTailOfAnEarlierAttempt", split("^TQ;$", 2, 700), {}, "TQ;", 300, "TQ0;", {}},
    {"LateAnswerToAnotherCommand", delayed("^BN;$", 300), "BN;", "FA;", 1000, "FA00014060000;", {}},
    // A refusal is an answer: the step stops, saying so, and asks no more.
    {"Refused", rule(zn7sim::FaultRule::Refuse, "^TQ;$", 1), {}, "TQ;", 300, "",
     {"TxGainTestTxTest The ZN7 refused the command \"TQ;\" (it answered \"?;\")."}},
    {"AnotherAnswerInFront", withData(rule(zn7sim::FaultRule::Stale, "^TQ;$", 1), "DB  4.0 W;"), {},
     "TQ;", 500, "TQ0;", {}},
    {"TwoAnswersTogether", rule(zn7sim::FaultRule::Merge, "^FA;$", 1), "FA;", "BN;", 500, "BN05;", {}},
    {"Missing", rule(zn7sim::FaultRule::Drop, "^IC;$"), {}, "IC;", 60, "",
     {"TxGainTestTxTest ZN7 did not respond to command \"IC;\""}},
    {"OnlyAnotherAnswer", withData(rule(zn7sim::FaultRule::Replace, "^IC;$"), "TQ1;"), {}, "IC;", 150, "",
     {"TxGainTestTxTest ZN7 did not respond to command \"IC;\"",
      "The ZN7 sent \"TQ1;\", which does not answer \"IC;\""}},
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

struct Replies : ::testing::TestWithParam<std::tuple<ReplyCase, Route>>, SimLink {
    LogReport out;
};
} // namespace

TEST_P(Replies, TheReplyIsTheAnswerToItsOwnCommand)
{
    const ReplyCase& c = std::get<0>(GetParam());
    ASSERT_TRUE(connect(std::get<1>(GetParam()), 38400));
    TxGainCalibration run(out);
    sim.addFault(c.fault);
    if (!c.writtenBefore.isEmpty()) {
        io.Write(c.writtenBefore);
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] { return sim.bytesReceived() == quint64(c.writtenBefore.size()); }, 3000));
    }
    EXPECT_EQ(run.SendCommandAndGetResponse("TxGainTestTxTest", c.command, c.timeoutMs), c.reply);
    EXPECT_EQ(out.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, Replies,
                         ::testing::Combine(::testing::ValuesIn(kReplyCases),
                                            ::testing::Values(Route::Tcp, Route::Pty)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + routeName(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Texts, without a radio.

TEST(CalibrationTexts, LogLinesArePrintable)
{
    const struct {
        QString line;
        QString shown;
    } cases[] = {
        {"TQ0;\r", "TQ0;\\xD"},
        {"a\nb", "a\\xAb"},
        {QString::fromLatin1("DS@1\xB5:1;"), "DS@1\\xB5:1;"},
        {"\t", "\\x9"},
        {"~ !", "~ !"},
        {QString(QChar(127)), "\\x7F"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationReport::PrintableLine(c.line), c.shown) << c.line.toStdString();

    LogReport out;
    TxGainCalibration run(out);
    run.AppendText("raw\rreply");
    run.AppendSummaryText("raw\rreply");
    EXPECT_EQ(out.log, QStringList{"raw\\xDreply"});
    EXPECT_EQ(out.summaryLines, QStringList{"raw\rreply"});
}

TEST(CalibrationTexts, NumbersAsTheLogShowsThem)
{
    EXPECT_EQ(TxGainCalibration::FormatSeconds(83.42), "83.4");
    EXPECT_EQ(TxGainCalibration::FormatSeconds(0.46), ".5");
    EXPECT_EQ(TxGainCalibration::FormatSeconds(0.0), ".0");
    EXPECT_EQ(TxGainCalibration::FormatSeconds(1234.56), "1234.6");

    // The heading names the route: a serial port's speed, an RS232
    // Server's address (its speed is its own, never known here).
    Globals::m_strMcuRevision = "03.83";
    Globals::m_Networked = false;
    Globals::m_dwBaudRate = 19200;
    EXPECT_EQ(TxGainCalibration::RevisionLine(), "ZN7 MCU revision 03.83.  RS232 speed 19200 bit/s.");
    Globals::m_Networked = true;
    Globals::m_dwBaudRate = 0;
    Globals::m_IP = "192.168.1.100";
    Globals::m_PortNum = 8899;
    EXPECT_EQ(TxGainCalibration::RevisionLine(), "ZN7 MCU revision 03.83.  RS-232 via 192.168.1.100:8899.");
    Globals::m_Networked = false;
}

TEST(CalibrationTexts, NoTraceLineWhileTheInitialSettingsGoBack)
{
    Globals::m_TraceMode = true;
    LogReport out;
    TxGainCalibration run(out);
    run.m_bRestoringInitial = true;
    run.AppendTrace("x");
    run.m_bRestoringInitial = false;
    run.AppendTrace("y");
    EXPECT_EQ(out.log, QStringList{"y"});
}

// Which whole replies answer a command: its last command's kind, and what
// that kind carries. A tail of another reply that happens to begin with the
// kind's letters is none.
TEST(CalibrationTexts, WhatAnswersACommand)
{
    const struct {
        const char* command;
        QString reply;
        bool answers;
    } cases[] = {
        {"BN05;BN;", "BN05;", true},
        {"BN;", "bn05;", true},
        {"BN;", "BND END;", false}, // the tail of "DBBND END;"
        {"BN;", "BN;", false},
        {"BN;", "BN05;BN05;", false},
        {"RO;", "RO-0120;", true},
        {"FA;", "FB00007074000;", false},
        {"TQ;", "?;", false},
        {"TQ;", "0;", false},
        {"IC;", QString::fromLatin1("IC\xA0\x80;"), true},
        {"IC;", "IC;", false},
        {"DB;", "DBBND END;", true},
        {"DB;", "DB  4.0 W;", true},
        {"DS;", QString::fromLatin1("DS@1\xB5:1;"), true},
        {"SWH16;", "SWH16;", true},
        {"", "?;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalibrationReplies::IsReplyTo(c.command, c.reply), c.answers)
            << c.command << " " << c.reply.toStdString();
}

TEST(CalibrationTexts, StartsWithAndOptions)
{
    EXPECT_TRUE(TxGainCalibration::StartsWith("TQ1;", "tq1"));
    EXPECT_TRUE(TxGainCalibration::StartsWith("", ""));
    EXPECT_FALSE(TxGainCalibration::StartsWith("TQ", "TQ1"));
    EXPECT_FALSE(TxGainCalibration::StartsWith("XTQ1", "TQ"));

    Globals::m_strOMCommandResponse.clear();
    EXPECT_FALSE(TxGainCalibration::IsWJF9Enabled());
    Globals::m_strOMCommandResponse = "OM--A-----";
    EXPECT_TRUE(TxGainCalibration::IsOptionEnabled(5));
    EXPECT_FALSE(TxGainCalibration::IsOptionEnabled(4));
    EXPECT_FALSE(TxGainCalibration::IsOptionEnabled(11));
    Globals::m_strOMCommandResponse = "OM--A---";
    EXPECT_FALSE(TxGainCalibration::IsOptionEnabled(5)); // shorter than 9
}

// The wizard's command exchange in real time against the simulated radio:
// one attempt when the radio answers, five when it is silent, a reply taken
// only once its ";" is there and then whole, input left from before thrown
// away before every command on both kinds of link, a flood that is no reply
// not kept. Then the log's texts without a radio.
#include "CalibrationSim.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

struct Exchange : ::testing::Test, SimLink {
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

TEST_F(Exchange, AnAnswerAtOnceTakesOneAttempt)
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

TEST_F(Exchange, ASilentRadioGetsFiveAttemptsOfTheWholeTimeout)
{
    sim.setMode(zn7sim::Mode::Silent);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 60), QString());
    EXPECT_GE(t.elapsed(), 5 * 60);
    EXPECT_EQ(sim.commands(), QList<QByteArray>(5, "FA;"));
    EXPECT_EQ(out.log, QStringList{"TxGainSaveVfoA ZN7 did not respond to command \"FA;\""});
}

TEST_F(Exchange, AReplyInPiecesIsTakenWholeOnceItsEndIsThere)
{
    zn7sim::FaultRule split = rule(zn7sim::FaultRule::Split, "^TQ;$", 1);
    split.splitAt = {2};
    split.delayMs = 80;
    sim.addFault(split);
    EXPECT_EQ(run->SendCommandAndGetResponse("SetReceive", "TQ;", 500), "TQ0;");
    EXPECT_EQ(sim.commands().size(), 1);
}

TEST_F(Exchange, TwoAnswersTogetherAreOneReply)
{
    sim.addFault(rule(zn7sim::FaultRule::Merge, "^FA;$", 1));
    io.Write(QByteArray("FA;"));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.bytesReceived() == 3; }, 3000));
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveBandNumber", "BN;", 500),
              "FA00014060000;BN05;");
}

// Pending bytes that are no reply (a flood without ";") are not kept: the
// next attempt gets the radio's answer.
TEST_F(Exchange, AFloodIsNotKept)
{
    zn7sim::FaultRule flood = rule(zn7sim::FaultRule::Replace, "^FA;$", 1);
    flood.data = QByteArray(4000, 'A');
    sim.addFault(flood);
    EXPECT_EQ(run->SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 100), "FA00014060000;");
    EXPECT_EQ(sim.commands().size(), 2);
}

TEST_F(Exchange, AnEmptyCommandWritesNothingAndStillWaits)
{
    Globals::m_TraceMode = true;
    QElapsedTimer t;
    t.start();
    run->SendCommandNoResponse("TxGainRestore", "", 100.9);
    EXPECT_GE(t.elapsed(), 100);
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(out.log, (QStringList{"TxGainRestore Send ''", "TxGainRestore Timer Elapsed  100 ms"}));
}

// An answer left from before (to a command sent without waiting for one,
// or too late for its own exchange) is thrown away before the next command
// goes out, on a serial link and on the network adapter alike.
TEST_P(Drain, InputFromBeforeIsNeverTakenForTheReply)
{
    ASSERT_TRUE(connect(GetParam(), 38400));
    TxGainCalibration run(out);

    run.SendCommandNoResponse("SelectMenuTunePower", "MN058;MP;", 15);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return io.BytesAvailable() >= 6; }, 3000));
    EXPECT_EQ(run.SendCommandAndGetResponse("TxGainSaveVfoA", "FA;", 500), "FA00014060000;");

    io.Write(QByteArray("BN;"));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return io.BytesAvailable() >= 5; }, 3000));
    run.SendCommandNoResponse("TxGainSetPower", "PC004;", 15);
    EXPECT_EQ(io.BytesAvailable(), 0);
    EXPECT_EQ(run.SendCommandAndGetResponse("TxGainSavePower", "PC;", 500), "PC004;");
}

INSTANTIATE_TEST_SUITE_P(Link, Drain, ::testing::Values(Route::Tcp, Route::Pty),
                         [](const auto& info) { return std::string(routeName(info.param)); });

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

    Globals::m_strMcuRevision = "03.83";
    Globals::m_dwBaudRate = 19200;
    EXPECT_EQ(TxGainCalibration::RevisionLine(), "ZN7 MCU revision 03.83.  RS232 speed 19200 bit/s.");
}

TEST(CalibrationTexts, TheUnexpectedResponseMessageGoesToBothAreas)
{
    Globals::m_TraceMode = true;
    LogReport out;
    TxGainCalibration run(out);
    run.m_strCurrentResponse = "DS\r;";
    run.UnexpectedResponse("IsSamplingComplete");
    EXPECT_EQ(out.log, QStringList{"IsSamplingComplete: Unexpected response 'DS\\xD;' to ''. State 0"});
    EXPECT_EQ(out.summaryLines, QStringList{"IsSamplingComplete: Unexpected response 'DS\r;' to ''. State 0"});

    // No trace line while the initial settings go back.
    out.log.clear();
    run.m_bRestoringInitial = true;
    run.AppendTrace("x");
    run.m_bRestoringInitial = false;
    run.AppendTrace("y");
    EXPECT_EQ(out.log, QStringList{"y"});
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

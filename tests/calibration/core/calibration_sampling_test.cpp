// One sampling phase with the transmitter keyed on the simulated radio, on
// the test's clock: when the displayed power settles, settles wrong, never
// settles or is out of band; the SWR limits of each band; a reply that is
// not a power reading; Cancel inside a phase.
#include "CalibrationSim.h"

using Phase = TxGainCalibration::Phase;

namespace {

struct Sampling : CalibrationSim {
    void SetUp() override { start(Route::Tcp); }

    // TUNE on at `watts` on the band, in the phase those watts belong to.
    void key(int watts, int band = 0)
    {
        zn7sim::TransceiverSettings s = sim.transceiverSettings();
        s.band = band;
        s.bands[size_t(band)].power = watts;
        s.menuValues[58] = 0; // TUNE sends the band's power
        sim.setTransceiverSettings(s);
        sim.setTune(true);
        run->m_ixBandNumber = band;
        run->m_calibrationType = watts == 6 ? 1 : 0;
    }
    int samples() const { return int(sim.commands().count("DB;")); }
};

struct SettleCase {
    const char* name;
    int watts;
    zn7sim::PowerProfile meter;
    Phase phase;
    int samples;
};

zn7sim::PowerProfile scripted(QList<QByteArray> script)
{
    zn7sim::PowerProfile p;
    p.script = script;
    return p;
}
zn7sim::PowerProfile gain(double g)
{
    zn7sim::PowerProfile p;
    p.gain = g;
    return p;
}
zn7sim::PowerProfile wandering()
{
    zn7sim::PowerProfile p;
    p.steady = false;
    return p;
}

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

struct Settling : Sampling, ::testing::WithParamInterface<SettleCase> {};

} // namespace

// The 4 W phase looks for four equal readings after every sample, over the
// last four; the 6 W phase only at the end of each cycle of four.
TEST_P(Settling, EndsWhenFourReadingsAgree)
{
    const SettleCase& c = GetParam();
    sim.setPowerProfile(-1, c.meter);
    key(c.watts);
    EXPECT_EQ(run->SamplePhase(), c.phase);
    EXPECT_EQ(samples(), c.samples);
    EXPECT_EQ(int(sim.commands().count("DS;")), c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Meter, Settling,
    ::testing::Values(SettleCase{"Steady4W", 4, {}, Phase::Settled, 4},
                      SettleCase{"Steady6W", 6, {}, Phase::Settled, 4},
                      SettleCase{"Climbing4W", 4, scripted({"  3.8 W"}), Phase::Settled, 5},
                      SettleCase{"Climbing6W", 6, scripted({"  5.8 W"}), Phase::Settled, 8},
                      SettleCase{"Within4W", 4, scripted({"  3.9 W", "  3.9 W", "  3.9 W", "  3.9 W"}),
                                 Phase::Settled, 4},
                      SettleCase{"Wrong4W", 4, gain(1.05), Phase::Failed, 4},
                      SettleCase{"Wrong6W", 6, gain(1.05), Phase::Failed, 4},
                      SettleCase{"Wandering", 4, wandering(), Phase::Failed, 80}),
    [](const auto& info) { return std::string(info.param.name); });

// A power that settles wrong is said in words in both areas: what it
// settled at, what it should be, and on which band.
TEST_F(Sampling, AWrongPowerIsReportedInBothAreas)
{
    const struct {
        int watts;
        int band;
        QString said;
        QString settled;
    } cases[] = {
        {4, 3, "The power settled at 4.2 W instead of 4 W (3.9 to 4.1 W) at 7.150 MHz",
         "Calibration power settled at \"  4.2 W;\""},
        {6, 10, "The power settled at 6.3 W instead of 6 W (5.9 to 6.1 W) at 52.000 MHz",
         "Calibration power settled at \"  6.3 W;\""},
    };
    sim.setPowerProfile(-1, gain(1.05));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watts);
        out.log.clear();
        out.summaryLines.clear();
        run->m_fErrorStop = false;
        key(c.watts, c.band);
        ASSERT_EQ(run->SamplePhase(), Phase::Failed);
        EXPECT_EQ(out.log, (QStringList{c.said, c.settled}));
        EXPECT_EQ(out.summaryLines, QStringList{c.said});
        EXPECT_TRUE(run->m_fErrorStop);
    }
}

TEST_F(Sampling, APowerThatNeverSettlesListsTheLastFourSamples)
{
    sim.setPowerProfile(-1, wandering());
    key(4);
    ASSERT_EQ(run->SamplePhase(), Phase::Failed);
    EXPECT_EQ(out.log, (QStringList{"Power did not settle\\xASample values:", "  4.0 W;\\xA",
                                    "  4.2 W;\\xA", "  4.0 W;\\xA", "  4.2 W;\\xA"}));
    EXPECT_EQ(run->m_nPowerSample, 19);
    EXPECT_EQ(run->m_ixPowerSample, 4);
    // Twenty cycles of four samples, each after 300 ms.
    EXPECT_GE(clock->nowMs(), 80 * 300);
}

TEST_F(Sampling, AnOutOfBandReadingSkipsThePhase)
{
    sim.setBandAvailable(2, false);
    key(4, 2);
    EXPECT_EQ(run->SamplePhase(), Phase::Skipped);
    EXPECT_EQ(out.log, QStringList{"Calibration skipped for Out-of-Band frequency 5.366 MHz"});
    run->m_calibrationType = 1;
    out.log.clear();
    EXPECT_EQ(run->SamplePhase(), Phase::Skipped);
    EXPECT_TRUE(out.log.isEmpty());
    EXPECT_EQ(samples(), 2);
}

// A reading that is not a power reply leaves its slot as it was; sampling
// and the SWR test go on. (As the very first reading it leaves four empty
// slots, which agree: the phase ends there as settled at a wrong power.)
// Another command's answer to "DB;" is no reading: the exchange asks again
// and the sample is the meter's own; when the meter never answers, the
// phase fails saying what came instead. A reply that is no reading leaves
// its ring slot as it was.
TEST_F(Sampling, AnotherAnswerToThePowerQueryIsNoSample)
{
    zn7sim::FaultRule other;
    other.kind = zn7sim::FaultRule::Replace;
    other.match = "^DB;$";
    other.times = 1;
    other.data = "PC004;";
    clock->onWait = [&](const QByteArray& last) {
        if (last == "DB;" && sim.faults().isEmpty())
            sim.addFault(other); // the second reading
    };
    key(4);
    EXPECT_EQ(run->SamplePhase(), Phase::Settled) << out.log.join('\n').toStdString();
    EXPECT_EQ(samples(), 5); // the second asked twice
    EXPECT_EQ(int(sim.commands().count("DS;")), 4);

    clock->onWait = nullptr;
    sim.clearFaults();
    other.times = -1;
    sim.addFault(other);
    out.log.clear();
    EXPECT_EQ(run->SamplePhase(), Phase::Failed);
    EXPECT_EQ(out.log, (QStringList{"TxGainSamplePower ZN7 did not respond to command \"DB;\"",
                                    "The ZN7 sent \"PC004;\", which does not answer \"DB;\""}));

    run->m_astrPowerSample = QStringList{"  4.0 W;", "", "", ""};
    run->m_ixPowerSample = 0;
    run->m_strCurrentResponse = "PC004;";
    run->SamplePower();
    EXPECT_EQ(run->m_astrPowerSample.first(), "  4.0 W;");
}

// "Did not respond" is said only of a radio that sent nothing: a display
// reply that begins and never ends is named as what came.
TEST_F(Sampling, ADisplayReplyThatNeverEndsIsNamed)
{
    zn7sim::FaultRule cut;
    cut.kind = zn7sim::FaultRule::Replace;
    cut.match = "^DS;$";
    cut.data = "DS@1\xB5@@";
    sim.addFault(cut);
    key(4);
    EXPECT_EQ(run->SamplePhase(), Phase::Failed);
    EXPECT_EQ(int(sim.commands().count("DS;")), TxGainCalibration::kAttempts);
    ASSERT_EQ(out.log.size(), 1) << out.log.join('\n').toStdString();
    EXPECT_TRUE(out.log.first().startsWith("TxGainTestSwr The ZN7's answer to \"DS;\" could not be read: \"DS@1\\xB5@@"))
        << out.log.first().toStdString();
}

struct SwrCase {
    int band;
    int swrTimesTen;
    bool accepted;
    const char* shown;
};

void PrintTo(const SwrCase& c, std::ostream* os)
{
    *os << "band " << c.band << " SWR " << c.shown;
}

struct SwrLimits : Sampling, ::testing::WithParamInterface<SwrCase> {};

// Below 2:1 on bands 0 to 9, below 3:1 on 52 MHz; a high SWR unkeys at once.
TEST_P(SwrLimits, HighSwrUnkeysAtOnce)
{
    const SwrCase& c = GetParam();
    sim.setSwr(c.band, c.swrTimesTen);
    key(4, c.band);
    const Phase phase = run->SamplePhase();
    const QList<QByteArray> cmds = sim.commands();
    if (c.accepted) {
        EXPECT_EQ(phase, Phase::Settled);
        EXPECT_FALSE(cmds.contains("RX;"));
        return;
    }
    EXPECT_EQ(phase, Phase::Failed);
    EXPECT_EQ(cmds.mid(cmds.size() - 3), (QList<QByteArray>{"DB;", "DS;", "RX;"}));
    EXPECT_FALSE(sim.keyed());
    const QString high = QStringLiteral("SWR %1:1 is too high for calibration").arg(c.shown);
    EXPECT_EQ(out.log, (QStringList{high, "Verify that a dummy load is attached to ANT1"}));
    EXPECT_EQ(out.summaryLines, QStringList{high});
}

INSTANTIATE_TEST_SUITE_P(Bands, SwrLimits,
                         ::testing::Values(SwrCase{5, 19, true, "1.9"}, SwrCase{5, 20, false, "2.0"},
                                           SwrCase{0, 150, false, "15.0"},
                                           SwrCase{10, 20, true, "2.0"},
                                           SwrCase{10, 29, true, "2.9"},
                                           SwrCase{10, 30, false, "3.0"}));

// Cancel inside either phase ends it without another sample.
TEST_F(Sampling, CancelEndsAPhase)
{
    for (int watts : {4, 6}) {
        SCOPED_TRACE(watts);
        sim.clearLog();
        run->m_fCancelRequested = false;
        int seen = 0;
        clock->onWait = [&](const QByteArray& last) {
            if (last == "DB;" && ++seen == 2)
                run->m_fCancelRequested = true;
        };
        key(watts);
        EXPECT_EQ(run->SamplePhase(), Phase::Failed);
        EXPECT_EQ(samples(), 2);
        clock->onWait = nullptr;
        sim.setTune(false);
    }
}

// ---------------------------------------------------------------------------
// The SWR read from the display bytes, without a radio.

TEST(SwrDisplay, ReadsTheRatioTimesTen)
{
    LogReport out;
    TxGainCalibration run(out);
    const struct {
        QByteArray reply;
        int swr;
    } cases[] = {
        {"DS@1\xB5:1     ;", 15},   {"DS@2\xB0:1     ;", 20}, {"DS12\xB3:1    ;", 123},
        {"DS3:1      ;", 30},       {"DS@@@;", 0},           {"DB  4.0 W;", 0},
        {"ds@1\xB1:1;", 11},         {"DS", 0},               {"DS7;", 7},
        {"DS1x5;", 1},
    };
    for (const auto& c : cases) {
        run.m_strCurrentResponse = QString::fromLatin1(c.reply);
        EXPECT_EQ(run.ParseSwr(), c.swr) << c.reply.toStdString();
    }
    EXPECT_EQ(TxGainCalibration::SwrText(15), "1.5");
    EXPECT_EQ(TxGainCalibration::SwrText(123), "12.3");
    EXPECT_EQ(TxGainCalibration::SwrText(7), "0.7");
}

TEST(SwrDisplay, GoodPowerByPhase)
{
    LogReport out;
    TxGainCalibration run(out);
    const struct {
        int phase;
        const char* sample;
        bool good;
    } cases[] = {
        {0, "  4.0 W;", true}, {0, "  3.9 W;", true}, {0, "  4.1 w;", true}, {0, "  4.2 W;", false},
        {0, "  6.0 W;", false}, {1, "  6.0 W;", true}, {1, "  5.9 W;", true}, {1, "  6.1 W;", true},
        {1, "  4.0 W;", false}, {2, "  4.0 W;", false}, {0, " 4.0 W;", false},
    };
    for (const auto& c : cases) {
        run.m_calibrationType = c.phase;
        EXPECT_EQ(run.IsGoodCalibrationPower(c.sample), c.good) << c.phase << c.sample;
    }
}

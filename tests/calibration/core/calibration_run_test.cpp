// Whole calibration runs against the simulated radio, on the test's clock:
// the exact commands of a run band by band with its log and summary, and a
// table of runs that fail, are refused or are cancelled at every phase, each
// of which must leave the radio unkeyed with every setting as it was. Then
// the restoration's own promises: once per run, nothing of an earlier run,
// receive confirmed first, a kept reply that is not the query's own never
// sent back, a cancel left from an earlier run cleared.
#include "CalibrationSim.h"

#include "base/App.h"
#include "link/RadioBusy.h"

#include <QRegularExpression>

using zn7sim::FaultRule;
using zn7sim::TransceiverSettings;
using End = TxGainCalibration::End;

namespace {

QByteArray num(qint64 v, int width) { return QByteArray::number(v).rightJustified(width, '0'); }

zn7sim::FaultRule rule(FaultRule::Kind kind, const QString& match, int times = -1)
{
    zn7sim::FaultRule r;
    r.kind = kind;
    r.match = match;
    r.times = times;
    return r;
}

const char* const kFrequencies[11] = {"FA00001900000;", "FA00003750000;", "FA00005366000;",
                                      "FA00007150000;", "FA00010125000;", "FA00014200000;",
                                      "FA00018110000;", "FA00021200000;", "FA00024930000;",
                                      "FA00029000000;", "FA00052000000;"};

// What a whole run sends to a radio with settings s whose meter shows the
// power at once and whose SWR is low: the radio prepared, its settings
// saved (each read until two answers agree) and set, each band keyed twice
// and given back, then the initial settings sent back, every setting given
// back read back at once.
QList<QByteArray> expectedRun(const TransceiverSettings& s)
{
    QList<QByteArray> c;
    const auto add = [&](std::initializer_list<QByteArray> l) { c << QList<QByteArray>(l); };
    const QByteArray tune = "MP" + num(s.menuValues.value(58), 3) + ';';
    const QByteArray tuner = "MP" + num(s.menuValues.value(23), 3) + ';';
    add({"TT0;", "DB00;", "TQ;", "IC;", "MN255;", "MN058;", "MP;", "MP;"});
    if (tune != "MP000;")
        add({"MP000;", "MP;"});
    add({"MN255;", "J6;", "J6;"});
    if (s.j6 != 0)
        add({"J60;", "J6;"});
    add({"FA;", "FA;", "FB;", "FB;", "RO;", "RO;", "RT;", "RT;"});
    if (s.rit)
        add({"RT0;", "RT;"});
    add({"XT;", "XT;"});
    if (s.bands[size_t(s.band)].xit)
        add({"XT0;", "XT;"});
    add({"BN;", "BN;", "MN023;", "MP;", "MP;"});
    if (tuner != "MP001;")
        add({"MP001;", "MP;"});
    add({"MN255;"});
    for (int b = 0; b < 11; ++b) {
        const zn7sim::BandSettings& band = s.bands[size_t(b)];
        // The radio's own band had its XIT switched off with the saved settings.
        const int xit = b == s.band ? 0 : band.xit;
        add({"BN" + num(b, 2) + ';', "BN;", "FA;", "FA;", kFrequencies[b], "FA;", "XT;", "XT;"});
        if (xit)
            add({"XT0;", "XT;"});
        add({"AN;", "AN;"});
        if (band.antenna != 1)
            add({"AN1;", "AN;"});
        add({"PC;", "PC;"});
        if (band.power != 4)
            add({"PC004;", "PC;"});
        for (int phase = 0; phase < 2; ++phase) {
            if (phase == 1)
                add({"PC006;", "PC;"});
            add({"SWH16;", "TQ;"});
            for (int i = 0; i < 4; ++i)
                add({"DB;", "DS;"});
            add({"RX;", "TQ;"});
        }
        // The band's own settings back, each read back.
        for (const QByteArray& back : {"AN" + num(band.antenna, 1) + ';', "PC" + num(band.power, 3) + ';',
                                       "FA" + num(band.vfoA, 11) + ';', "XT" + num(xit, 1) + ';'})
            add({back, back.left(2) + ';'});
    }
    add({"MN255;", "MN058;", tune, "MP;", "MN255;"});
    for (const QByteArray& back :
         {"J6" + num(s.j6, 1) + ';', "FA" + num(s.bands[size_t(s.band)].vfoA, 11) + ';',
          "FB" + num(s.vfoB, 11) + ';',
          QByteArray("RO") + (s.ritOffset < 0 ? '-' : '+') + num(std::abs(s.ritOffset), 4) + ';',
          "RT" + num(s.rit, 1) + ';', "XT" + num(s.bands[size_t(s.band)].xit, 1) + ';',
          "BN" + num(s.band, 2) + ';'})
        add({back, back.left(2) + ';'});
    add({"MN255;", "MN023;", tuner, "MP;", "MN255;"});
    return c;
}

// The heading names the route: the speed of a serial port, the address of
// an RS232 Server (whose speed is its own).
QStringList expectedLog(const QString& route)
{
    QStringList l{"Dorventa ZN7 Utility for Linux Revision " + App::ShortVersion(),
                  "ZN7 MCU revision 03.83.  " + route};
    for (const char* mhz : {"1.900", "3.750", "5.366", "7.150", "10.125", "14.200", "18.110",
                            "21.200", "24.930", "29.000", "52.000"})
        l << QStringLiteral("Calibrating at %1 MHz").arg(mhz);
    return l;
}

struct FullRun : CalibrationSim, ::testing::WithParamInterface<Route> {};

} // namespace

// A whole run over each link: exactly the commands of the procedure, band
// by band, the log and the summary it writes, and the radio as it was.
TEST_P(FullRun, SendsTheProcedureAndGivesEverythingBack)
{
    sim.setTransceiverSettings(userSettings());
    start(GetParam());
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);

    const QList<QByteArray> want = expectedRun(userSettings());
    const QList<QByteArray> got = sim.commands();
    EXPECT_EQ(got.size(), want.size());
    for (int i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i], want[i]) << "command " << i;
    EXPECT_EQ(written(), want); // each one heard as it was written

    QStringList wantLog = expectedLog(GetParam() == Route::Tcp
                                          ? "RS-232 via 127.0.0.1:" + QString::number(sim.tcpPort()) + "."
                                          : "RS232 speed 38400 bit/s.");
    ASSERT_EQ(out.log.size(), wantLog.size() + 2) << out.log.join('\n').toStdString();
    EXPECT_EQ(out.log.mid(0, wantLog.size()), wantLog);
    EXPECT_TRUE(QRegularExpression("^Elapsed time: \\d+\\.\\d seconds$").match(out.log.at(13)).hasMatch())
        << out.log.at(13).toStdString();
    EXPECT_EQ(out.log.last(), "Calibration succeeded");
    EXPECT_EQ(out.summaryLines, QStringList{"Calibration succeeded"});

    expectHandedBack();
    int keyDowns = 0;
    for (const zn7sim::KeyEvent& e : sim.keyTimeline())
        keyDowns += e.keyed;
    EXPECT_EQ(keyDowns, 22); // twice a band
    // A power that settles at once keeps TUNE on for one cycle of samples.
    EXPECT_LT(clock->longestKeyedMs, 100 + 5 * 500 + 4 * (300 + 2 * kExchangeMs) + 500);

    // Sending back is done; asking again sends nothing.
    const int before = clock->sent.size();
    run->EndRun();
    EXPECT_EQ(clock->sent.size(), before);
    EXPECT_FALSE(RadioBusy::isBusy());
}

INSTANTIATE_TEST_SUITE_P(Link, FullRun, ::testing::Values(Route::Tcp, Route::Pty),
                         [](const auto& info) { return std::string(routeName(info.param)); });

// ---------------------------------------------------------------------------
// Runs that end early. Each row arranges the radio (and, through the clock's
// hook, what happens at a given command); whatever the end, the radio must
// come back unkeyed with its settings as before, the settings sent back once
// and only with the transmitter confirmed in receive.

namespace {

struct FailureRow {
    const char* name;
    void (*arrange)(CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock);
    End end;
    const char* logged; // a line the log holds ("" for none)
    bool keyed;         // the transmitter went on during the run
    qint64 keyedMs = kKeyedLimitMs; // the longest it may have stayed on
};

// A hook that raises the cancel flag (what the wizard's Cancel does) when
// the command last written is `at`, in the band and phase given (-1: any).
void cancelAt(CalibrationSim&, TxGainCalibration& run, VirtualLink& clock, QByteArray at,
              int band, int phase, int nth = 1)
{
    auto seen = std::make_shared<int>(0);
    clock.onWait = [&run, at, band, phase, nth, seen](const QByteArray& last) {
        if (run.m_fCancelRequested || last != at || (band >= 0 && run.m_ixBandNumber != band)
            || (phase >= 0 && run.m_calibrationType != phase))
            return;
        if (++*seen == nth)
            run.m_fCancelRequested = true;
    };
}

const FailureRow kRows[] = {
    {"NoPowerReading",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) {
         t.sim.addFault(rule(FaultRule::Drop, "^DB;$"));
     },
     End::Failed, "TxGainSamplePower ZN7 did not respond to command \"DB;\"", true,
     100 + 500 + 300 + 5 * 500 + 500},
    {"PowerNotSettling",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) {
         zn7sim::PowerProfile p;
         p.steady = false;
         t.sim.setPowerProfile(-1, p);
     },
     End::Failed, "Power did not settle\\xASample values:", true},
    {"PowerSettlesWrong",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) {
         zn7sim::PowerProfile p;
         p.gain = 1.05;
         t.sim.setPowerProfile(-1, p);
     },
     End::Failed, "Calibration power settled at \"  4.2 W;\"", true},
    {"HighSwr",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) { t.sim.setSwr(3, 25); },
     End::Failed, "SWR 2.5:1 is too high for calibration", true, 100 + 500 + 300 + 2 * 500},
    {"RepliesTooSlowWhileKeyed",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink& clock) {
         // Each SWR reading answered only on the fifth try, and the power
         // never the same four times running: without a bound of its own a
         // phase would keep TUNE on for 80 samples of over 2.8 s each.
         zn7sim::PowerProfile p;
         p.steady = false;
         t.sim.setPowerProfile(-1, p);
         clock.onWait = [&t](const QByteArray& last) {
             if (last == "DB;" && t.sim.keyed())
                 t.sim.addFault(rule(FaultRule::Drop, "^DS;$", 4));
         };
     },
     End::Failed, "TUNE has been on for 48 seconds without the power settling: calibration stopped",
     true, TxGainCalibration::kPhaseKeyedLimitMs + 100 + (300 + 2 * 5 * 500) + 500},
    {"TxTest",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) { t.sim.setTxTest(true); },
     End::Refused, "Tx Gain Calibration requires that your ZN7 be in TX NORM, not TX TEST", false},
    {"TuneNeverConfirmed",
     [](CalibrationSim& t, TxGainCalibration&, VirtualLink&) {
         t.sim.addFault(rule(FaultRule::Ignore, "^SWH16;$"));
     },
     End::Failed, "TxGainStartTune Invalid response to \"TQ;\"", false},
    {"BandChangeUnanswered",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         // From the last restoration command of band 4 on, "BN;" gets no answer.
         clock.onWait = [&t, &run](const QByteArray& last) {
             if (last == "XT0;XT;" && t.sim.faults().isEmpty() && run.m_ixBandNumber == 4)
                 t.sim.addFault(rule(FaultRule::Drop, "^BN;$"));
         };
     },
     End::Failed, "TxGainSetBandNumber ZN7 did not respond to command \"BN05;BN;\"", true},
    {"CancelWhilePreparing",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "TQ;", -1, -1);
     },
     End::Cancelled, "", false},
    {"CancelWhileSaving",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "BN;", -1, -1);
     },
     End::Cancelled, "", false},
    {"CancelWhileSettingABand",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "FA00007150000;FA;", 3, -1);
     },
     End::Cancelled, "Calibrating at 7.150 MHz", true},
    {"CancelWhileStartingTune",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "SWH16;", 2, 0);
     },
     End::Cancelled, "", true},
    {"CancelWhileSampling4W",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "DB;", 3, 0, 2);
     },
     End::Cancelled, "", true},
    {"CancelWhileReturningToReceive",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "RX;", 1, 0);
     },
     End::Cancelled, "", true},
    {"CancelWhileSampling6W",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "DS;", 4, 1, 3);
     },
     End::Cancelled, "", true},
    {"CancelWhileGivingABandBack",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         cancelAt(t, run, clock, "AN1;AN;", 6, 1);
     },
     End::Cancelled, "", true},
    {"LinkLostWhileKeyed",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         clock.onWait = [&t, &run, done = false](const QByteArray& last) mutable {
             if (!done && last == "DB;" && run.m_ixBandNumber == 2 && t.sim.keyed()) {
                 done = true;
                 t.sim.dropConnections();
             }
         };
     },
     End::Failed, "The link to the ZN7 was lost: opening it again", true},
    {"LinkLostWhileSettingABand",
     [](CalibrationSim& t, TxGainCalibration& run, VirtualLink& clock) {
         clock.onWait = [&t, &run, done = false](const QByteArray& last) mutable {
             if (!done && last == "AN;" && run.m_ixBandNumber == 1) {
                 done = true;
                 t.sim.dropConnections();
             }
         };
     },
     End::Failed, "The link to the ZN7 was lost: opening it again", true},
};

void PrintTo(const FailureRow& r, std::ostream* os) { *os << r.name; }

struct FailureTable : CalibrationSim, ::testing::WithParamInterface<FailureRow> {};

} // namespace

TEST_P(FailureTable, EndsUnkeyedWithEverySettingBack)
{
    const FailureRow& row = GetParam();
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    row.arrange(*this, *run, *clock);
    before = sim.transceiverSettings(); // TX TEST is one of them
    // Nothing goes back to the radio while its transmitter may be on.
    const auto hook = clock->onWait;
    clock->onWait = [&, hook](const QByteArray& last) {
        if (hook)
            hook(last);
        if (run->m_bRestoreSent)
            EXPECT_FALSE(sim.keyed()) << "a setting sent while keyed: " << last.toStdString();
    };

    EXPECT_EQ(run->Calibrate(App::ShortVersion()), row.end);
    if (row.end == End::Failed) {
        EXPECT_TRUE(out.log.contains("Calibration failed")) << out.log.join('\n').toStdString();
        EXPECT_TRUE(out.summaryLines.contains("Calibration failed"));
    } else if (row.end == End::Cancelled) {
        // Said in words: cancelled, not failed, and where the radio is.
        const QStringList said{"Calibration cancelled",
                               "The ZN7 is in receive with its settings as they were before the calibration"};
        EXPECT_EQ(out.log.mid(out.log.indexOf(said[0])), said) << out.log.join('\n').toStdString();
        EXPECT_EQ(out.summaryLines, said);
    } else {
        EXPECT_TRUE(out.summaryLines.isEmpty());
    }
    if (*row.logged)
        EXPECT_TRUE(out.log.contains(row.logged)) << out.log.join('\n').toStdString();

    int keyDowns = 0;
    for (const zn7sim::KeyEvent& e : sim.keyTimeline())
        keyDowns += e.keyed;
    EXPECT_EQ(keyDowns > 0, row.keyed);
    expectHandedBack(row.keyedMs);
    // The saved VFO B goes back with the restoration only, once.
    EXPECT_EQ(writes("FB00007074000;FB;"), row.end == End::Failed || row.end == End::Cancelled ? 1 : 0);

    // The run is over: more calls send nothing more.
    const int sent = clock->sent.size();
    run->EndRun();
    run->EndRun();
    EXPECT_EQ(clock->sent.size(), sent);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The radio falling silent right after one of the run's setting commands
// (it acted on that one and hears nothing after it): the run fails at its
// next question, and every setting the radio holds changed is named in the
// log and the summary, never a bare "Calibration failed". A radio that
// hears again once the run has failed gets every setting back, each read
// back.

namespace {

struct SilentRow {
    const char* name;
    QByteArray after; // the command (as written) after which the radio hears nothing
    int band;         // in this band (-1: the first time it is written)
};

void PrintTo(const SilentRow& r, std::ostream* os) { *os << r.name; }

const SilentRow kSilentRows[] = {
    {"TunePowerSet", "MP000;MP;", -1},
    {"J6Set", "J60;J6;", -1},
    {"RitSet", "RT0;RT;", -1},
    {"XitSet", "XT0;XT;", -1},
    {"TunerSet", "MP001;MP;", -1},
    {"BandSelected", "BN00;BN;", -1},
    {"VfoASet", "FA00001900000;FA;", 0},
    {"PowerSet4W", "PC004;PC;", 0},
    {"TuneStarted", "SWH16;", 0},
    {"PowerSet6W", "PC006;PC;", 0},
    {"AntennaSet", "AN1;AN;", 7},
    {"BandXitSet", "XT0;XT;", 9},
    {"BandPowerGivenBack", "PC010;PC;", 0},
    {"BandAntennaGivenBack", "AN2;AN;", 7},
};

// The lines, any one of which names a setting that differs after the run
// from what it was before.
QList<QStringList> namesOfChanges(const TransceiverSettings& before, const TransceiverSettings& after)
{
    static const char* const bands[] = {"1.8", "3.5", "5", "7", "10", "14", "18", "21", "24", "28", "50"};
    const auto mhz = [](qint64 hz) { return QString::number(hz / 1e6, 'f', 3) + " MHz"; };
    const auto on = [&](int b) { return QStringLiteral(" on the %1 MHz band").arg(bands[b]); };
    QList<QStringList> n;
    if (after.menuValues.value(58) != before.menuValues.value(58))
        n << QStringList{"The ZN7's tune power may still be 0 W: check menu 58"};
    if (after.menuValues.value(23) != before.menuValues.value(23))
        n << QStringList{"The ZN7's tuner setting may still be 1: check menu 23"};
    if (after.j6 != before.j6)
        n << QStringList{QStringLiteral("The ZN7's J6 setting may not be back at %1").arg(before.j6)};
    if (after.vfoB != before.vfoB)
        n << QStringList{"The ZN7's VFO B may not be back at " + mhz(before.vfoB)};
    if (after.rit != before.rit)
        n << QStringList{"The ZN7's RIT may not be back on"};
    if (after.band != before.band)
        n << QStringList{"The ZN7 may not be back on" + on(before.band).mid(3)};
    for (int b = 0; b < 11; ++b) {
        const zn7sim::BandSettings &was = before.bands[size_t(b)], &is = after.bands[size_t(b)];
        // The radio's own band comes back with the initial settings too.
        const bool own = b == before.band;
        if (is.antenna != was.antenna)
            n << QStringList{QStringLiteral("The ZN7's antenna%1 may not be back at ANT %2").arg(on(b)).arg(was.antenna)};
        if (is.power != was.power)
            n << QStringList{QStringLiteral("The ZN7's power%1 may not be back at %2 W").arg(on(b)).arg(was.power)};
        if (is.vfoA != was.vfoA) {
            n << QStringList{"The ZN7's VFO A" + on(b) + " may not be back at " + mhz(was.vfoA)};
            if (own)
                n.last() << "The ZN7's VFO A may not be back at " + mhz(was.vfoA);
        }
        if (is.xit != was.xit) {
            n << QStringList{"The ZN7's XIT" + on(b) + " may not be back on"};
            if (own)
                n.last() << "The ZN7's XIT may not be back on";
        }
    }
    return n;
}

struct SilentAfterASetting : CalibrationSim, ::testing::WithParamInterface<SilentRow> {
    // Runs with the radio falling silent after the row's command; it hears
    // again once the run has failed when hearsAgain.
    void runFallingSilent(bool hearsAgain)
    {
        const SilentRow& row = GetParam();
        sim.setTransceiverSettings(userSettings());
        start(Route::Tcp);
        bool silenced = false;
        clock->onWait = [&, hearsAgain](const QByteArray& last) {
            if (!silenced && last == row.after && (row.band < 0 || run->m_ixBandNumber == row.band)) {
                silenced = true;
                sim.addFault(rule(FaultRule::Ignore, QString()));
            }
            if (hearsAgain && out.log.contains("Calibration failed"))
                sim.clearFaults();
        };
        EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
        ASSERT_TRUE(silenced);
        clock->onWait = nullptr;
        sim.clearFaults();
    }
};

} // namespace

TEST_P(SilentAfterASetting, EveryChangedSettingIsNamed)
{
    runFallingSilent(false);
    const TransceiverSettings after = sim.transceiverSettings();
    const QList<QStringList> changes = namesOfChanges(before, after);
    if (after != before)
        ASSERT_FALSE(changes.isEmpty()) << "a change this test does not know how to name";
    for (const QStringList& names : changes) {
        bool inLog = false, inSummary = false;
        for (const QString& name : names) {
            inLog = inLog || out.log.contains(name);
            inSummary = inSummary || out.summaryLines.contains(name);
        }
        EXPECT_TRUE(inLog && inSummary) << names.first().toStdString() << "\n--- summary:\n"
                                        << out.summaryLines.join('\n').toStdString();
    }
    EXPECT_TRUE(out.summaryLines.contains("Calibration failed"));
    // Nothing the run said reads as done.
    EXPECT_FALSE(out.summaryLines.contains("Calibration succeeded"));
}

TEST_P(SilentAfterASetting, ARadioThatHearsAgainGetsEverySettingBack)
{
    runFallingSilent(true);
    expectHandedBack(TxGainCalibration::kPhaseKeyedLimitMs);
    for (const QString& line : out.summaryLines)
        EXPECT_FALSE(line.contains(" may ")) << line.toStdString();
    EXPECT_FALSE(run->RestorePending());
}

INSTANTIATE_TEST_SUITE_P(Rows, SilentAfterASetting, ::testing::ValuesIn(kSilentRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A command damaged on its way is refused ("?;"): a setter's refusal is read
// before the next command goes, and the step stops as for a failed read,
// saying which command the radio refused and what the person can do; the
// run measures nothing at a setting the radio did not take, and no menu
// value is ever written to another menu than the one meant. Whatever the
// step, the radio comes back unkeyed, out of its menus and with every
// setting as it was.

namespace {

struct RefusalRow {
    const char* name;
    QByteArray before;  // the command written just before the damaged one
    int band;           // in this band (-1: any; 11: while the radio is handed back)
    int nth;            // the nth time `before` is written there (a saved setting's
                        // query goes twice: two answers that agree)
    QByteArray refused; // the damaged command, as written
    QString step;       // the step whose command it is
    bool startInMenu23; // the person left the radio showing menu 23
    End end;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

const RefusalRow kRefusalRows[] = {
    // Left in menu 23, the radio would give the tune power's "MP" to that
    // menu were the selection of 58 not known refused.
    {"TunePowerMenuSelection", "MN255;", -1, 1, "MN058;", "SelectMenuTunePower", true, End::Failed},
    {"TunerMenuSelection", "BN;", -1, 2, "MN023;", "SelectMenuWJF9", false, End::Failed},
    {"TunePowerMenuLeft", "MP000;MP;", -1, 1, "MN255;", "ExitMenuTunePower", false, End::Failed},
    {"TerminalOff", "", -1, 1, "TT0;", "TextTerminalOff", false, End::Failed},
    // A setter and its query: the "?;" comes before the query's answer,
    // which would read as the setting taken.
    {"XitOffOfTheRadiosBand", "XT;", -1, 2, "XT0;XT;", "TxGainSetXitOff", false, End::Failed},
    {"PowerOf4W", "PC;", 7, 2, "PC004;PC;", "TxGainSetPower", false, End::Failed},
    {"TuneStart", "PC006;PC;", 2, 1, "SWH16;", "TxGainStartTune", false, End::Failed},
    // After the fourth sample's "DS;" (seen at its own wait and, for the
    // three before, at the pause before the next sample).
    {"ReceiveAfterTune", "DS;", 1, 7, "RX;", "SetReceive4W", false, End::Failed},
    // Giving the radio back: the setting goes again and is read back.
    {"MenuSelectionGivingBack", "MN255;", 11, 1, "MN058;", "TxGainRestore", false, End::Succeeded},
};

struct RefusedCommand : CalibrationSim, ::testing::WithParamInterface<RefusalRow> {};

} // namespace

TEST_P(RefusedCommand, StopsTheStepSayingSoAndGivesEverythingBack)
{
    const RefusalRow& row = GetParam();
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    if (row.startInMenu23) {
        clock->Write(QByteArray("MN023;"));
        ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.menuEntry() == 23; }, 3000));
    }
    // One bit of the command's first letter turned on the way: the radio
    // does not know the command and answers "?;".
    bool damaged = false;
    const auto damageNext = [&] {
        zn7sim::FaultRule flip;
        flip.kind = FaultRule::FlipBit;
        flip.toRadio = true;
        flip.offset = 0;
        flip.bit = 6;
        flip.times = 1;
        sim.addFault(flip);
        damaged = true;
    };
    if (row.before.isEmpty())
        damageNext();
    int seen = 0;
    clock->onWait = [&](const QByteArray& last) {
        if (damaged || last != row.before)
            return;
        if (row.band == 11 ? !run->m_bRestoreSent : row.band >= 0 && run->m_ixBandNumber != row.band)
            return;
        if (++seen == row.nth)
            damageNext();
    };

    EXPECT_EQ(run->Calibrate(App::ShortVersion()), row.end);
    ASSERT_TRUE(damaged);
    // Said with the command refused: alone, or with the setter before it
    // when the "?;" may be either's.
    const QString quoted = '"' + QString::fromLatin1(row.refused) + '"';
    QString said;
    for (const QString& line : out.log)
        if (line.startsWith(row.step + ' ') && line.contains(quoted) && line.contains("\"?;\""))
            said = line.mid(row.step.size() + 1);
    ASSERT_FALSE(said.isEmpty()) << out.log.join('\n').toStdString();
    if (row.end == End::Failed) {
        EXPECT_EQ(out.summaryLines.mid(0, 2),
                  (QStringList{said, "The ZN7 refuses a command that was damaged on its way: check the "
                                     "cable or the RS232 Server, then calibrate again"}));
        EXPECT_TRUE(out.summaryLines.contains("Calibration failed"));
    } else {
        EXPECT_EQ(out.summaryLines, QStringList{"Calibration succeeded"});
    }
    // Nothing more of the step went: no menu value after a refused
    // selection, no sample after a refused TUNE or power.
    const QList<QByteArray> cmds = written();
    const int at = cmds.lastIndexOf(row.refused.left(row.refused.indexOf(';') + 1));
    ASSERT_GE(at, 0);
    if (row.end == End::Failed) {
        const QByteArray next = cmds.value(at + 1);
        EXPECT_FALSE(next.startsWith("MP") || next == "DB;" || next == "DS;" || next.startsWith("SWH"))
            << next.toStdString();
    }
    expectHandedBack(TxGainCalibration::kPhaseKeyedLimitMs);
    EXPECT_TRUE(run->HandedBack());
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedCommand, ::testing::ValuesIn(kRefusalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting the run saves goes back to the radio as it was read: one answer
// damaged on its way (a digit turned) would set another value. It is taken
// from two answers in a row that agree; answers that never agree stop the
// run before that setting is changed, saying so.
namespace {
struct DisplayCase {
    const char* name;
    QByteArray reply; // every display reply while keyed
    End end;
    QString said;     // a line of the log (empty: none but the run's own)
};
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }
struct DisplayReplies : CalibrationSim, ::testing::WithParamInterface<DisplayCase> {};
} // namespace

// A radio's display reply is read whole to its ";", however many
// characters the display gives, and the SWR is read from what is there.
TEST_P(DisplayReplies, TheSwrIsReadFromTheReplyAsItComes)
{
    const DisplayCase& c = GetParam();
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    zn7sim::FaultRule display = rule(FaultRule::Replace, "^DS;$");
    display.data = c.reply;
    sim.addFault(display);
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), c.end) << out.log.join('\n').toStdString();
    if (c.end == End::Succeeded) {
        EXPECT_EQ(out.log.last(), "Calibration succeeded");
        EXPECT_EQ(int(sim.commands().count("DS;")), 11 * 2 * 4); // one read a sample
    } else {
        EXPECT_TRUE(out.log.contains(c.said)) << out.log.join('\n').toStdString();
    }
    expectHandedBack();
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, DisplayReplies,
    ::testing::Values(
        DisplayCase{"Shorter", "DS@1\xB5@@@@@@;", End::Succeeded, {}},
        DisplayCase{"Longer", "DS@1\xB5:1        @@;", End::Succeeded, {}},
        DisplayCase{"ShortAndHigh", "DS@2\xB5;", End::Failed, "SWR 2.5:1 is too high for calibration"},
        DisplayCase{"LongAndHigh", "DS@3\xB0:1             ;", End::Failed,
                    "SWR 3.0:1 is too high for calibration"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationSim, ASavedSettingIsTakenFromTwoAnswersThatAgree)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    zn7sim::FaultRule once = rule(FaultRule::Replace, "^FB;$", 1);
    once.data = "FB00007075000;"; // 7.075 MHz for 7.074
    sim.addFault(once);
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    EXPECT_EQ(run->m_strOriginalVfoB, "FB00007074000;");
    expectHandedBack();

    // Never the same twice: the run stops with VFO B untouched.
    sim.clearFaults();
    const QList<QByteArray> answers{"FB00007075000;", "FB00007076000;", "FB00007077000;"};
    int given = 0;
    const auto giveNext = [&] {
        zn7sim::FaultRule r = rule(FaultRule::Replace, "^FB;$", 1);
        r.data = answers.value(given++, "FB00007078000;");
        sim.addFault(r);
    };
    giveNext();
    clock->onWait = [&](const QByteArray& last) {
        if (last == "FB;")
            giveNext(); // for the next read
    };
    out.summaryLines.clear();
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
    EXPECT_TRUE(out.summaryLines.contains(
        "The ZN7 answered \"FB;\" differently each time it was asked (last \"FB00007077000;\"): the setting "
        "could not be saved, and the calibration stopped"))
        << out.summaryLines.join('\n').toStdString();
    EXPECT_FALSE(writes("FB00007077000;FB;") || writes("FB00007075000;FB;"));
    expectHandedBack();
}

// A setter damaged on its way can be a setter still, of another value (a
// digit turned): the query behind it answers that value, not the one sent.
// The run stops there, and since such a setter may have set something that
// nothing saved, the radio is not called handed back: the summary says to
// check its settings.
TEST_F(CalibrationSim, ASetterThatSetAnotherValueStopsTheRunAndIsSaid)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    int reads = 0;
    clock->onWait = [&](const QByteArray& last) {
        // After band 1's VFO A is saved (read twice), its calibration
        // frequency "FA00003750000;" goes with its "3" turned into "2".
        if (last == "FA;" && run->m_ixBandNumber == 1 && ++reads == 2) {
            zn7sim::FaultRule flip;
            flip.kind = FaultRule::FlipBit;
            flip.toRadio = true;
            flip.offset = 6;
            flip.bit = 0;
            flip.times = 1;
            sim.addFault(flip);
        }
    };
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
    EXPECT_TRUE(out.log.contains("TxGainSetVfoA The ZN7 answered \"FA00002750000;\" to \"FA00003750000;\""))
        << out.log.join('\n').toStdString();
    EXPECT_TRUE(out.summaryLines.contains("The ZN7 may hold a value the calibration did not send (a command "
                                          "damaged on its way can set another one): check its settings"))
        << out.summaryLines.join('\n').toStdString();
    EXPECT_FALSE(run->HandedBack());
    // What it saved is back all the same.
    EXPECT_TRUE(sim.transceiverSettings() == before);
    EXPECT_FALSE(sim.keyed());
}

// A run that is cancelled stops touching bands at once: no band after the
// one it was on is selected.
TEST_F(CalibrationSim, ACancelledRunLeavesTheLaterBandsAlone)
{
    start(Route::Tcp);
    cancelAt(*this, *run, *clock, "DB;", 3, 0, 2);
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Cancelled);
    const QList<QByteArray> cmds = sim.commands();
    EXPECT_TRUE(cmds.contains("BN03;"));
    EXPECT_FALSE(cmds.contains("BN04;"));
    // Two samples were taken in band 3's 4 W phase, the cancel came after
    // the second and the next test ended the phase before a third.
    int samples = 0;
    for (int i = cmds.lastIndexOf("BN03;"); i < cmds.size(); ++i)
        samples += cmds[i] == "DB;";
    EXPECT_EQ(samples, 2);
}

// A cancel that comes while the radio returns to receive after the 4 W
// phase: the transmitter is not keyed again for the 6 W phase.
TEST_F(CalibrationSim, ACancelledRunKeysTheTransmitterNoMore)
{
    start(Route::Tcp);
    int cancelledAt = -1;
    clock->onWait = [&](const QByteArray& last) {
        if (cancelledAt < 0 && last == "RX;" && run->m_ixBandNumber == 1
            && run->m_calibrationType == 0) {
            run->m_fCancelRequested = true;
            cancelledAt = int(clock->sent.size());
        }
    };
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Cancelled);
    ASSERT_GT(cancelledAt, 0);
    for (int i = cancelledAt; i < clock->sent.size(); ++i)
        EXPECT_NE(clock->sent[i].bytes, "SWH16;") << "keyed again after the cancel";
    expectHandedBack();
}

// ---------------------------------------------------------------------------
// The restoration.

// Each run starts with nothing saved: a second run that fails before saving
// anything sends nothing back, not the first run's values.
TEST_F(CalibrationSim, ARunThatSavesNothingSendsNothingBack)
{
    start(Route::Tcp);
    ASSERT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    sim.addFault(rule(FaultRule::Drop, "^TQ;$", 5));
    const int sent = clock->sent.size();
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
    QList<QByteArray> after;
    for (int i = sent; i < clock->sent.size(); ++i)
        after << clock->sent[i].bytes;
    EXPECT_EQ(after, (QList<QByteArray>{"TT0;", "DB00;", "TQ;", "TQ;", "TQ;", "TQ;", "TQ;"}));
    EXPECT_TRUE(run->m_strOriginalVfoA.isEmpty());
    expectHandedBack();
}

// A cancel left over from an earlier run does not stop the next one.
TEST_F(CalibrationSim, ACancelFromBeforeTheRunIsCleared)
{
    start(Route::Tcp);
    run->m_fCancelRequested = true;
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    expectHandedBack();
}

// A run that fails while a menu is selected for its value (no reply, or
// another kind of reply, to "MP;") does not leave the radio in that menu.
TEST_F(CalibrationSim, ARunThatFailsInsideAMenuLeavesIt)
{
    const struct {
        const char* name;
        QByteArray menu; // the menu whose "MP;" goes wrong
        FaultRule::Kind kind;
    } cases[] = {
        {"tune power unanswered", "MN058;", FaultRule::Drop},
        {"tune power of another kind", "MN058;", FaultRule::Replace},
        {"tuner unanswered", "MN023;", FaultRule::Drop},
        {"tuner of another kind", "MN023;", FaultRule::Replace},
    };
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    before = sim.transceiverSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock->onWait = [&](const QByteArray& last) {
            if (last != c.menu || !sim.faults().isEmpty())
                return;
            zn7sim::FaultRule f = rule(c.kind, "^MP;$");
            f.data = "FA00007030000;";
            sim.addFault(f);
        };
        EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
        sim.clearFaults();
        expectHandedBack();
    }
}

// A reply kept to be sent back must be the query's own: another command's
// answer in its place is never kept nor sent to the radio, where it would
// set something else. Once, the run takes the real answer behind it and
// goes on; always, the run fails saying what came instead.
TEST_F(CalibrationSim, AKeptReplyOfAnotherKindIsNeverSentBack)
{
    TransceiverSettings s = userSettings();
    s.j6 = 0;
    sim.setTransceiverSettings(s);
    start(Route::Tcp);
    for (const int times : {1, -1}) {
        SCOPED_TRACE(times);
        zn7sim::FaultRule other = rule(FaultRule::Replace, "^FB;$", times);
        other.data = "J61;";
        sim.addFault(other);
        clock->onWait = [&](const QByteArray& last) {
            if (last == "SWH16;") // past the saving: enough of a run
                run->m_fCancelRequested = true;
        };
        EXPECT_EQ(run->Calibrate(App::ShortVersion()), times == 1 ? End::Cancelled : End::Failed);
        EXPECT_EQ(run->m_strOriginalVfoB, times == 1 ? "FB00007074000;" : "");
        if (times != 1)
            EXPECT_TRUE(out.log.contains("The ZN7 sent \"J61;\", which does not answer \"FB;\""))
                << out.log.join('\n').toStdString();
        for (const VirtualLink::Sent& sent : clock->sent)
            EXPECT_FALSE(sent.bytes.contains("J61;")) << sent.bytes.toStdString();
        sim.clearFaults();
        expectHandedBack();
    }
}

// Whether the radio is in TX TEST is read from its icon reply alone: a
// reply in pieces is read whole, another answer in front of it (whose
// third character could read as the TX TEST bit) is not read as icons,
// and with no icon reply the run stops saying that the radio did not
// answer, instead of telling the user to change a setting that is right.
namespace {
struct IconCase {
    const char* name;
    bool txTest;
    FaultRule fault;
    End end;
    QStringList summary;
};

FaultRule iconFault(FaultRule::Kind kind, const QByteArray& data = {}, int times = 1)
{
    FaultRule r = rule(kind, "^IC;$", times);
    r.data = data;
    r.splitAt = {3};
    r.delayMs = 50;
    return r;
}

const QStringList kNoIcons{"The ZN7 did not answer when asked whether it is in TX TEST (\"IC;\")",
                           "Calibration failed"};

const IconCase kIconCases[] = {
    {"InPiecesInTxTest", true, iconFault(FaultRule::Split), End::Refused, {}},
    {"AnotherAnswerInFrontInTxTest", true, iconFault(FaultRule::Stale, "DB  4.0 W;"), End::Refused, {}},
    {"AnotherAnswerInFrontInTxNorm", false, iconFault(FaultRule::Stale, "DB  4.0 W;"), End::Cancelled,
     {"Calibration cancelled", "The ZN7 is in receive with its settings as they were before the calibration"}},
    {"OnlyAnotherAnswer", false, iconFault(FaultRule::Replace, "TQ1;", -1), End::Failed, kNoIcons},
    {"Missing", false, iconFault(FaultRule::Drop, {}, -1), End::Failed, kNoIcons},
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

struct IconTable : CalibrationSim, ::testing::WithParamInterface<IconCase> {};
} // namespace

TEST_P(IconTable, TxTestIsReadFromTheIconReplyAlone)
{
    const IconCase& c = GetParam();
    sim.setTxTest(c.txTest);
    start(Route::Tcp);
    sim.addFault(c.fault);
    // A run that gets past the check is stopped as soon as it has.
    clock->onWait = [&](const QByteArray& last) {
        if (last == "MN058;")
            run->m_fCancelRequested = true;
    };
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), c.end);
    EXPECT_EQ(out.log.contains("Tx Gain Calibration requires that your ZN7 be in TX NORM, not TX TEST"),
              c.end == End::Refused)
        << out.log.join('\n').toStdString();
    EXPECT_EQ(out.summaryLines, c.summary);
    expectHandedBack();
}

INSTANTIATE_TEST_SUITE_P(Rows, IconTable, ::testing::ValuesIn(kIconCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The link lost while the settings go back: some may not have reached the
// radio, so once the link is open again they all go again. A link that
// cannot be opened again is said to have kept them.
TEST_F(CalibrationSim, ALinkLostWhileTheSettingsGoBackSendsThemAgain)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    bool dropped = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!dropped && run->m_bRestoreSent && last.startsWith("FB")) {
            dropped = true;
            sim.dropConnections();
        }
    };
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(out.log.contains("The link to the ZN7 was lost while its settings were being restored"))
        << out.log.join('\n').toStdString();
    EXPECT_EQ(writes("FB00007074000;FB;"), 2);
    expectHandedBack();
    EXPECT_FALSE(run->RestorePending());
}

TEST_F(CalibrationSim, ALinkThatStaysLostWhileTheSettingsGoBackIsReported)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Pty);
    bool pulled = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!pulled && run->m_bRestoreSent && last.startsWith("FB")) {
            pulled = true;
            sim.closePty();
        }
    };
    run->Calibrate(App::ShortVersion());
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(out.summaryLines.contains("The ZN7 could not be reached: its settings were not restored"))
        << out.summaryLines.join('\n').toStdString();
    EXPECT_TRUE(run->RestorePending());
    EXPECT_FALSE(sim.keyed());
}

// A link that goes again each time the settings are sent back (a loose
// cable): after the second try the user is told they were not restored,
// not left with a run that reads as handed back.
TEST_F(CalibrationSim, ALinkLostAgainWhileTheSettingsGoBackIsReported)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    int drops = 0;
    clock->onWait = [&](const QByteArray& last) {
        if (run->m_bRestoreSent && last.startsWith("FB")) {
            ++drops;
            sim.dropConnections();
        }
    };
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    EXPECT_EQ(drops, 2);
    EXPECT_TRUE(run->RestorePending());
    // Said, each setting named, and the lost link last with what to do.
    const QStringList& summary = out.summaryLines;
    EXPECT_TRUE(summary.contains("The ZN7 could not be reached: its settings were not restored"))
        << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.contains("The ZN7's tune power may still be 0 W: check menu 58"));
    ASSERT_GE(summary.size(), 2);
    EXPECT_TRUE(summary.at(summary.size() - 2)
                    .startsWith("The ZN7's settings were not restored: the link to the ZN7 (the RS232 Server on"))
        << summary.join('\n').toStdString();
    EXPECT_FALSE(sim.keyed());

    // Called again once the link holds, the settings all go back.
    clock->onWait = nullptr;
    run->EndRun();
    expectHandedBack();
    EXPECT_FALSE(run->RestorePending());
}

// A radio that never goes back to receive gets no setting while it may be
// transmitting; the user is told, and a later call hands it back once it
// answers.
TEST_F(CalibrationSim, NoSettingGoesBackWhileReceiveIsNotConfirmed)
{
    sim.setTransceiverSettings(userSettings());
    start(Route::Tcp);
    sim.addFault(rule(FaultRule::Ignore, "^RX;$"));
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Failed);
    const QString warning =
        "The ZN7 did not confirm receive after TUNE: check that it is not transmitting";
    EXPECT_TRUE(out.log.contains("ZN7 did not respond to RX; "));
    EXPECT_TRUE(out.summaryLines.contains(warning)) << out.summaryLines.join('\n').toStdString();
    EXPECT_TRUE(out.summaryLines.contains("The ZN7's settings were not restored"));
    EXPECT_TRUE(sim.keyed());
    EXPECT_EQ(writes("FB00007074000;FB;"), 0);
    EXPECT_TRUE(run->RestorePending());

    sim.clearFaults();
    run->EndRun();
    expectHandedBack();
    EXPECT_FALSE(run->RestorePending());
}

// With trace on, the run's exchanges, sample waits, SWR and settled power
// are traced and the band's restoration with them; the initial settings'
// restoration writes no trace line.
TEST_F(CalibrationSim, TraceLinesOfARun)
{
    start(Route::Tcp);
    Globals::m_TraceMode = true;
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    const QStringList& l = out.log;
    EXPECT_TRUE(l.contains("TextTerminalOff Send 'TT0;'"));
    EXPECT_TRUE(l.contains("TextTerminalOff Timer Elapsed  15 ms"));
    EXPECT_TRUE(l.contains("SetReceive Send \"TQ;\""));
    EXPECT_TRUE(l.contains("SetReceive Response \"TQ0;\"   1 ms"));
    EXPECT_TRUE(l.contains("DelayPowerSample4W Timer Elapsed 300 ms"));
    EXPECT_TRUE(l.contains("DelayPowerSample6W Timer Elapsed 300 ms"));
    EXPECT_TRUE(l.contains("SWR 1.1-1"));
    EXPECT_TRUE(l.contains("Calibration power settled at \"  4.0 W;\""));
    EXPECT_TRUE(l.contains("Calibration power settled at \"  6.0 W;\""));
    EXPECT_TRUE(l.contains("TxGainRestore Send \"AN1;AN;\""));
    EXPECT_TRUE(l.contains("TxGainRestore Response \"XT0;\"   1 ms"));
    EXPECT_FALSE(l.contains("TxGainRestore Send 'MN058;'"));
    EXPECT_FALSE(l.contains("TxGainRestore Send \"BN05;BN;\""));
    EXPECT_EQ(l.last(), "Calibration succeeded");
}

// An out-of-band 5.366 MHz band is skipped at both powers, TUNE still
// started and stopped, and the run goes on.
TEST_F(CalibrationSim, AnOutOfBandBandIsSkipped)
{
    start(Route::Tcp);
    sim.setBandAvailable(2, false);
    before = sim.transceiverSettings();
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Succeeded);
    EXPECT_EQ(out.log.count("Calibration skipped for Out-of-Band frequency 5.366 MHz"), 1);
    const QList<QByteArray> c = sim.commands();
    const int from = c.indexOf("BN02;"), to = c.indexOf("BN03;");
    EXPECT_EQ(c.mid(from, to - from).count("SWH16;"), 2);
    EXPECT_EQ(c.mid(from, to - from).count("DB;"), 2);
    EXPECT_EQ(c.mid(from, to - from).count("RX;"), 2);
    expectHandedBack();
}

// A radio that is transmitting when the run starts is sent to receive
// before anything else; a radio in TX TEST is refused after "IC;".
TEST_F(CalibrationSim, PreparingTheRadio)
{
    start(Route::Tcp);
    sim.setTune(true);
    sim.setTxTest(true);
    before = sim.transceiverSettings();
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Refused);
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"TT0;", "DB00;", "TQ;", "RX;", "IC;"}));
    EXPECT_EQ(out.log.mid(2), (QStringList{
                                  "Tx Gain Calibration requires that your ZN7 be in TX NORM, not TX TEST",
                                  "Tx Gain Calibration Failed"}));
    EXPECT_TRUE(out.summaryLines.isEmpty());
    expectHandedBack();
}

// The radio held by another operation: the run does not start.
TEST_F(CalibrationSim, ABusyRadioIsLeftAlone)
{
    start(Route::Tcp);
    RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
    App::PumpScope insideItsWait;
    EXPECT_EQ(run->Calibrate(App::ShortVersion()), End::Busy);
    EXPECT_TRUE(clock->sent.isEmpty());
}

// The calibration against the simulated radio without its window: the
// shared SimLink (TCP or pty) as the program's one link, a report that keeps
// the log and summary lines, and the run's waits on the test's own clock
// (VirtualLink), so hours of sampling take seconds.
#pragma once

#include "VirtualLink.h"
#include "base/Globals.h"
#include "calibration/core/CalibrationReport.h"
#include "calibration/core/TxGainCalibration.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(Route r, std::ostream* os) { *os << routeName(r); }

struct LogReport : CalibrationReport {
    QStringList log;
    QStringList summaryLines;
    void calibrationLog(const QString& line) override { log << line; }
    void summary(const QString& line) override { summaryLines << line; }
};

// The transmitter's longest stretch that a run allows itself against a
// radio that answers at once: TUNE started (100 ms, then at most five
// 500 ms asks until it is confirmed), a phase of twenty cycles of four
// 300 ms samples with their two exchanges each (one millisecond apiece on
// the test's clock), and the 500 ms after "RX;".
constexpr qint64 kExchangeMs = 1;
constexpr qint64 kKeyedLimitMs = 100 + 5 * 500 + 20 * 4 * (300 + 2 * kExchangeMs) + 500;

class CalibrationSim : public ::testing::Test, public SimLink {
protected:
    LogReport out;
    std::unique_ptr<VirtualLink> clock;
    std::unique_ptr<TxGainCalibration> run;
    zn7sim::TransceiverSettings before;

    void TearDown() override { WizardLink::install(nullptr); }

    // Opens the link on the route and puts the run on the test's clock.
    void start(Route route = Route::Tcp, bool paced = false)
    {
        sim.setPacing(paced);
        ASSERT_TRUE(connect(route, 38400));
        Globals::m_strMcuRevision = "03.83";
        Globals::m_dwBaudRate = route == Route::Tcp ? 0 : 38400;
        clock = std::make_unique<VirtualLink>(sim, io);
        WizardLink::install(clock.get());
        run = std::make_unique<TxGainCalibration>(out);
        before = sim.transceiverSettings();
        sim.clearKeyTimeline();
        sim.clearLog();
    }

    // The commands written, one radio command each ("MP000;MP;" is two).
    QList<QByteArray> written() const
    {
        QList<QByteArray> cmds;
        for (const VirtualLink::Sent& s : clock->sent)
            for (const QByteArray& c : s.bytes.split(';'))
                if (!c.isEmpty())
                    cmds << c + ';';
        return cmds;
    }
    int writes(const QByteArray& bytes) const { return clock->writes(bytes); }

    // Handed back, and no stretch keyed too long.
    void expectHandedBack(qint64 keyedLimitMs = kKeyedLimitMs)
    {
        ExpectHandedBack(sim, before);
        EXPECT_LT(clock->longestKeyedMs, keyedLimitMs);
    }

    // Settings that differ from the factory ones wherever the run changes
    // something, so that every restoration shows.
    static zn7sim::TransceiverSettings userSettings()
    {
        zn7sim::TransceiverSettings s;
        s.band = 3;
        s.vfoB = 7074000;
        s.ritOffset = -120;
        s.rit = 1;
        s.j6 = 1;
        s.menuValues[58] = 5;
        s.menuValues[23] = 0;
        s.bands[3].xit = 1;
        s.bands[3].vfoA = 7030000;
        s.bands[0].power = 10;
        s.bands[7].antenna = 2;
        s.bands[9].xit = 1;
        return s;
    }
};

// The calibration's link on a clock of the test's own: every byte still goes
// to the simulated radio over the real link, but the run's waits take no
// time. Before each wait it settles with the radio (every byte written has
// been acted on, every byte of its answers has arrived), so what a real
// wait of that length would have brought is there, and then moves its clock
// on by the wait. A reply that is there counts one millisecond; one that is
// not costs the whole time-out.
//
// It also keeps, in that time, how long the radio has been keyed (the
// simulator's own timeline runs in real time), what was written when, and
// runs a test's hook at every wait, after the radio has caught up; then
// pending events run, as in the program's waits.
#pragma once

#include "base/App.h"
#include "calibration/core/WizardLink.h"
#include "link/DataIO.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

// The radio as a run must leave it: back in receive, the timeline ending
// unkeyed, out of its menu, every setting as before.
inline void ExpectHandedBack(const zn7sim::Simulator& sim, const zn7sim::TransceiverSettings& before)
{
    EXPECT_FALSE(sim.keyed());
    EXPECT_EQ(sim.menuEntry(), zn7sim::kMenuNone) << "the radio was left in its menu";
    const QList<zn7sim::KeyEvent> t = sim.keyTimeline();
    if (!t.isEmpty())
        EXPECT_FALSE(t.last().keyed);
    EXPECT_TRUE(sim.transceiverSettings() == before) << "settings differ after the run";
}

class VirtualLink : public WizardLink {
public:
    VirtualLink(zn7sim::Simulator& sim, DataIO& io) : m_sim(sim), m_io(io) { rebase(); }

    struct Sent {
        qint64 ms; // on this clock
        QByteArray bytes;
    };
    QList<Sent> sent;
    // Runs at every wait once the radio has caught up; lastSent is the
    // latest command written.
    std::function<void(const QByteArray& lastSent)> onWait;
    qint64 longestKeyedMs = 0;

    qint64 nowMs() const { return m_nowUs / 1000; }
    // How often exactly these bytes went out in one write.
    int writes(const QByteArray& bytes) const
    {
        int n = 0;
        for (const Sent& s : sent)
            n += s.bytes == bytes;
        return n;
    }

    void Flush() override
    {
        // Taken before the flush throws them away, so the count of what
        // arrived stays whole.
        m_consumed += quint64(WizardLink::ReadAll().size());
        WizardLink::Flush();
    }
    void Write(const QByteArray& bytes) override
    {
        WizardLink::Write(bytes);
        m_written += quint64(bytes.size());
        sent.push_back({nowMs(), bytes});
    }
    QByteArray ReadAll() override
    {
        const QByteArray b = WizardLink::ReadAll();
        m_consumed += quint64(b.size());
        return b;
    }
    bool Reopen(OperationReport& report) override
    {
        const bool ok = WizardLink::Reopen(report);
        rebase();
        return ok;
    }
    qint64 Microseconds() override { return m_nowUs; }
    void Pause(int ms) override
    {
        settle();
        advance(ms);
    }
    bool Await(const std::function<bool()>& done, int timeoutMs) override
    {
        settle();
        if (!Lost() && done()) {
            advance(1);
            return true;
        }
        advance(timeoutMs);
        return false;
    }

private:
    void rebase()
    {
        m_rxBase = m_sim.bytesReceived();
        m_txBase = m_sim.bytesAnswered();
        m_written = 0;
        // What already waits in the link counts as arrived.
        m_consumed = 0;
        m_txBase -= std::min<quint64>(m_txBase, quint64(m_io.BytesAvailable()));
    }

    // Until the radio has acted on every byte written and every byte of its
    // answers is here; a lost link takes what was on its way with it.
    void settle()
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const quint64 available = quint64(m_io.BytesAvailable());
            if (!m_io.IsOpen()) {
                m_written = m_sim.bytesReceived() - m_rxBase;
                m_consumed = m_sim.bytesAnswered() - m_txBase - available;
                break;
            }
            if (m_sim.bytesReceived() - m_rxBase >= m_written
                && m_consumed + available >= m_sim.bytesAnswered() - m_txBase)
                break;
            if (waited.elapsed() > 30000) {
                ADD_FAILURE() << "the simulated radio did not catch up";
                break;
            }
            QThread::msleep(1);
        }
        if (onWait)
            onWait(sent.isEmpty() ? QByteArray() : sent.last().bytes);
        // Events run in a wait, as in the program's own (clicks, timers).
        App::PumpScope pumping;
        QCoreApplication::processEvents();
    }

    void advance(int ms)
    {
        ms = std::max(0, ms);
        if (m_sim.keyed()) {
            m_keyedRunMs += ms;
            longestKeyedMs = std::max(longestKeyedMs, m_keyedRunMs);
        } else {
            m_keyedRunMs = 0;
        }
        m_nowUs += qint64(ms) * 1000;
    }

    zn7sim::Simulator& m_sim;
    DataIO& m_io;
    qint64 m_nowUs = 0;
    quint64 m_rxBase = 0, m_txBase = 0, m_written = 0, m_consumed = 0;
    qint64 m_keyedRunMs = 0;
};

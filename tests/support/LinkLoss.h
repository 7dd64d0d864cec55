// Loses the link to the simulated radio in the middle of an operation, the
// way a person meets it: on the serial route the adapter is pulled out (the
// pty goes away and the program's end hangs up), on the network route the
// adapter drops its connection (its listener stays, as one that restarts).
// Armed with the command that sets it off, the loss comes on the
// simulator's own thread just after the radio heard that command, so it
// lands inside the operation whatever kind of wait the operation runs (its
// answer may or may not have left). restore() brings the far end back: a
// new pty at the same link path (start the pty with a link path for this),
// or nothing on the network route, whose listener never went away.
//
//   LinkLoss loss(sim, Route::Pty);
//   loss.armAt("^LDPR008\\.105;$");     // or armAt("^ER", 3): the 3rd read
//   ... the operation runs ...  loss.happened();  loss.restore();
#pragma once

#include "sim/Radio.h"
#include "sim/Simulator.h"
#include "support/SimLink.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <mutex>

class LinkLoss {
public:
    LinkLoss(zn7sim::Simulator& sim, Route route) : m_sim(sim), m_route(route)
    {
        const auto state = m_state;
        zn7sim::Simulator* simulator = &m_sim;
        // The radio's own signal, on its own thread as it logs the command:
        // the simulator's copy of it reaches this thread only when its
        // events run, which an operation waiting on the link alone may not
        // let happen for many commands.
        m_connection = QObject::connect(
            m_sim.radio(), &zn7sim::Radio::logged, m_sim.radio(),
            [state, simulator, route](const zn7sim::LogEntry& e) {
                if (!e.heard || state->fired)
                    return;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (!state->armed || !state->pattern.match(QString::fromLatin1(e.bytes)).hasMatch()
                        || --state->left > 0)
                        return;
                    state->armed = false;
                }
                state->fired = true;
                // After the radio has finished with this command.
                QMetaObject::invokeMethod(
                    simulator->radio(),
                    [simulator, route] {
                        if (route == Route::Pty)
                            simulator->closePty();
                        else
                            simulator->dropConnections();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    ~LinkLoss()
    {
        QObject::disconnect(m_connection);
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->armed = false;
    }
    LinkLoss(const LinkLoss&) = delete;
    LinkLoss& operator=(const LinkLoss&) = delete;

    // Loses the link when the radio hears the nth command that the regular
    // expression matches (counted from now).
    void armAt(const QString& pattern, int nth = 1)
    {
        noteLink();
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->pattern = QRegularExpression(pattern);
        m_state->left = nth;
        m_state->armed = true;
        m_state->fired = false;
    }
    // Loses it at once.
    void loseNow()
    {
        m_state->fired = true;
        if (m_route == Route::Pty) {
            noteLink();
            m_sim.closePty();
        } else {
            m_sim.dropConnections();
        }
    }
    bool happened() const { return m_state->fired; }

    // The far end back, for the program to reopen (Test Communications).
    bool restore()
    {
        if (m_route == Route::Tcp)
            return true;
        noteLink();
        if (!m_sim.ptyPath().isEmpty())
            m_sim.closePty();
        return !m_link.isEmpty() && m_sim.startPty(m_link);
    }

private:
    void noteLink()
    {
        if (m_route == Route::Pty && !m_sim.ptyLink().isEmpty())
            m_link = m_sim.ptyLink();
    }
    struct State {
        std::mutex mutex;
        QRegularExpression pattern;
        int left = 0;
        bool armed = false;
        std::atomic<bool> fired{false};
    };
    zn7sim::Simulator& m_sim;
    Route m_route;
    QString m_link;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QMetaObject::Connection m_connection;
};

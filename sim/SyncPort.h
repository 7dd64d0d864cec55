// A way into the simulated radio on which nothing happens by itself: the
// caller hands over the program's bytes as it writes them and moves the clock
// on, and the port does, in order, everything that falls due meanwhile (a
// byte reaching the radio, an answer's byte reaching the program). While it
// is attached its clock is the radio's clock, so the radio's restarts and
// deaf times pass with it. A test drives a whole operation this way in one
// thread, in no time, with the program's own waits; and a checker may copy
// its state with the radio's and go back to it.
//
// It stands for a serial line at the speed the program set (bytes at another
// speed than the radio's are noise either way), or with speed 0 for a
// network adapter. With the radio's pacing on, bytes cross at the wire rate
// of the radio's speed both ways, as on the other ports.
#pragma once

#include "sim/Port.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <utility>

namespace zn7sim {

class SyncPort : public Port {
public:
    explicit SyncPort(Radio* radio, QObject* parent = nullptr);
    ~SyncPort() override;

    QString route() const override { return QStringLiteral("sync"); }
    int lineSpeed() const override { return m_s.lineSpeed; }
    // The speed the program set on its end of a serial line; 0: a network
    // adapter, which always matches the radio.
    void setLineSpeed(int bps) { m_s.lineSpeed = bps; }
    // Each answer (each piece of one, where a rule cuts it) reaches the
    // program in one piece, once its last byte has crossed: a network
    // adapter that forwards what it has gathered. Else byte by byte.
    void setWholeAnswers(bool on) { m_s.wholeAnswers = on; }

    qint64 nowNs() const { return m_s.now; }
    // The program writes bytes now.
    void write(const QByteArray& bytes);
    // The first moment after now at which a byte reaches either end; -1
    // when nothing is on its way (or only an answer held for a wait).
    qint64 nextEventNs() const;
    // Moves the clock to ns (never back), doing what falls due on the way;
    // returns the bytes that reached the program meanwhile.
    QByteArray advanceTo(qint64 ns);
    // The program begins a wait that lasts until deadlineNs, or (-1) ends
    // it: an answer late past its bound reaches the program 1 ms after the
    // end of the wait in progress when it was sent, or of the next wait.
    void waitBegins(qint64 deadlineNs);

    void enqueue(const QByteArray& bytes, int delayMs = 0, bool afterWait = false) override;
    void discardPending() override;
    bool idle() const override;

    // Whether the bytes the program writes now reach the radio (its speed
    // is the line's), or are noise to it.
    bool lineMatches() const;
    // Who hears of each byte just before it reaches the radio (paced: the
    // radio's state is then whole between two bytes), with its moment.
    void setArrivalWatcher(const std::function<void(qint64 atNs)>& watcher) { m_arrival = watcher; }
    // Who hears of each byte that reaches the program, once the state says
    // it has (State::heardA/heardB), with its moment.
    void setDeliveryWatcher(const std::function<void(qint64 atNs)>& watcher) { m_delivery = watcher; }

    // Everything the port holds and when, as a value (with Radio::snapshot,
    // all there is of the radio's side).
    struct Segment {
        QByteArray bytes;
        int delayMs = 0;
        bool afterWait = false;
        qint64 queuedAt = 0;
        qint64 lateFrom = -1;   // afterWait: the end of the wait it is late for
        qint64 startAt = -1;    // when its first byte begins to cross; -1 not yet known
        qint64 byteNs = 0;      // paced: one byte's wire time; 0 all at once
        int sent = 0;
    };
    struct State {
        qint64 now = 0;
        int lineSpeed = 0;
        bool wholeAnswers = false;
        std::deque<std::pair<qint64, char>> toRadio; // paced: each byte and when it arrives
        qint64 inFreeAt = 0;      // when the last byte queued to the radio has arrived
        std::deque<Segment> out;
        qint64 outFreeAt = 0;     // when the line from the radio is free
        qint64 waitDeadline = -1; // the program's wait in progress
        // Everything that reached the program and when: what it has had
        // to go by.
        quint64 heardA = 0, heardB = 0;
    };
    const State& state() const { return m_s; }
    void setState(const State& s) { m_s = s; }
    // Digest of the state as the radio's own digest is made: equal digests,
    // equal ports, and a program that has had the same bytes at the same
    // times.
    std::pair<quint64, quint64> digest() const;

protected:
    void writeRaw(const QByteArray&) override {}

private:
    void resolveFront();
    qint64 frontDueNs() const; // when the front segment's next byte (or all of it) arrives
    State m_s;
    std::function<void(qint64)> m_arrival;
    std::function<void(qint64)> m_delivery;
};

} // namespace zn7sim

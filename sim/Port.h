// One way into the simulated radio (a TCP connection or the pty master):
// the radio hands it replies as timed segments, and it delivers them in order,
// after each segment's delay. When pacing is on, bytes cross it no faster than
// the wire rate of the radio's current speed (10 bits a byte) both ways: the
// radio acts on a received byte only once its bits would have arrived, and
// an answer's byte reaches the program once its bits have crossed, the last
// of a unit to the microsecond. Lives in the radio's thread.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

namespace zn7sim {

class Radio;

class Port : public QObject {
    Q_OBJECT
public:
    Port(Radio* radio, QObject* parent);
    ~Port() override;

    // Queues bytes to go out delayMs after everything queued before them has
    // gone. afterWait: an answer late past the bound of the far end's wait
    // for it; only a port that knows that wait (SyncPort) can place it so,
    // the others take delayMs.
    virtual void enqueue(const QByteArray& bytes, int delayMs = 0, bool afterWait = false);
    virtual bool idle() const { return m_queue.empty(); }
    virtual void discardPending();

    virtual QString route() const = 0;
    // The speed the program set on its end of the line; 0 where there is no line.
    virtual int lineSpeed() const { return 0; }

protected:
    // Hands bytes to the OS; the port decides whether they reach the program.
    virtual void writeRaw(const QByteArray& bytes) = 0;
    // Bytes from the program: passes them to the radio.
    void deliver(const QByteArray& bytes);

    Radio* m_radio;

private:
    void pump();
    void pumpIn();

    struct Segment {
        QByteArray bytes;
        int delayMs = 0;
        bool started = false;
        qint64 startAt = 0;  // when its first byte begins to cross the wire (ns)
        int sent = 0;
    };
    std::deque<Segment> m_queue;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lineFreeAt = 0; // paced: when the last byte queued has left the wire (ns)

    QByteArray m_in;         // paced: received, not yet all the way off the wire
    qint64 m_inNextDueNs = 0;
    QTimer m_inTimer;
};

} // namespace zn7sim

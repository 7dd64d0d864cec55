// What the request engine needs of its surroundings, as two small seams so
// that tests can stand in for them: the interval timer that paces its steps
// and the link it writes commands to and takes replies from. The program
// uses QtIntervalTimer and DataIOLink (the one radio link); unit tests use a
// timer they fire by hand and a scripted radio.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <functional>

class QTimer;

namespace asyncCommand {

// A repeating interval timer: arm() sets the period and restarts the
// countdown from the full period; each expiry calls expired.
class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    virtual void arm(int ms) = 0;
    virtual void disarm() = 0;
    std::function<void()> expired;
};

// The program's timer: a precise QTimer on the GUI thread.
class QtIntervalTimer : public IntervalTimer {
public:
    QtIntervalTimer();
    ~QtIntervalTimer() override;
    void arm(int ms) override;
    void disarm() override;

private:
    QPointer<QTimer> m_timer;
};

// The radio link as the engine sees it.
class RequestLink {
public:
    virtual ~RequestLink() = default;
    virtual void write(const QByteArray& bytes) = 0;
    // Up to max bytes that have arrived, taken; empty when none wait.
    virtual QByteArray take(int max) = 0;
    // True when nothing can reach the radio: the link was lost or closed.
    virtual bool linkDown() const { return false; }
    // Waits up to ms, running no handler, until done() holds (done may
    // read the link: it holds only once a whole reply has come); true when
    // it held. Without a clock of its own (a test's radio) it asks once.
    virtual bool awaitReply(int /*ms*/, const std::function<bool()>& done) { return done(); }
};

// The program's one link (DataIO::instance()); without one, writes are
// dropped and nothing arrives.
class DataIOLink : public RequestLink {
public:
    void write(const QByteArray& bytes) override;
    QByteArray take(int max) override;
    bool linkDown() const override;
    bool awaitReply(int ms, const std::function<bool()>& done) override;
};

} // namespace asyncCommand

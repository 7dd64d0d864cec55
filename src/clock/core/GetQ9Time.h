// The radio clock reader: one read of the clock from the radio's display
// ("DS;" while the time menu entry is shown), stored in Globals::m_Q9Time
// when the reply holds a valid time. It runs on the GUI thread as a poller
// driven by its own 10 ms timer, so no second thread ever touches the
// link; the clock window (SetTime) starts a read from its timer when none
// is running and ends any read when it closes. No read starts while
// another operation holds the radio, and an operation that takes the
// radio while a read waits for its reply first lets that read take it in.
#pragma once

#include "link/RadioBusy.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <optional>

class GetQ9Time : public QObject {
    Q_OBJECT
public:
    explicit GetQ9Time(QObject* parent = nullptr);
    ~GetQ9Time() override;

    // Starts one read: flush, "DS;", then up to 101 looks 10 ms apart for a
    // complete reply (13 bytes or more), taken whole.
    void Run();
    void Event_Run() { Run(); }
    bool isRunning() const { return m_running; }
    // Ends the read wherever it is; nothing is stored.
    void Kill();

signals:
    // A read has ended (stored, no reply, given way or killed).
    void finished();

private:
    void look();
    void take();
    // An operation takes the radio: the reply is waited for (no handler
    // runs) for what is left of the read's time, taken in, and the read ends.
    void finishNow();
    void end();
    QTimer m_timer;
    QElapsedTimer m_started;
    int m_looks = 0;
    bool m_running = false;
    // A read holds the radio from its question to its reply.
    std::optional<RadioBusy::Guard> m_guard;
};

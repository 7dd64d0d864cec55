// The radio clock reader: one read of the clock from the radio's display
// ("DS;" while the time menu entry is shown), stored in Globals::m_Q9Time.
// It runs on the GUI thread as a poller driven by its own 10 ms timer, so
// no second thread ever touches the link; the clock window (SetTime)
// starts a read from its timer when none is running and ends any read when
// it closes. A read holds the radio (RadioBusy::Hold) from its query to its
// reply: it starts only while no other operation has the radio, nothing
// else takes its reply, and an operation that takes the radio meanwhile
// first lets the read take its reply in. The query and its reply are one
// exchange of the program's (Exchange::Pending): the reply is the display's
// answer read to its ";" and of its thirteen bytes, and what else came is
// logged, never flushed unread.
#pragma once

#include "link/DataIO.h"
#include "link/Exchange.h"
#include "link/RadioBusy.h"

#include <QObject>
#include <QTimer>

class GetQ9Time : public QObject {
    Q_OBJECT
public:
    explicit GetQ9Time(QObject* parent = nullptr);
    ~GetQ9Time() override;

    // Starts one read: what is pending read, "DS;", then up to 101 looks
    // 10 ms apart for its whole answer. Nothing starts while the link is
    // down or the radio is held.
    void Run();
    void Event_Run() { Run(); }
    bool isRunning() const { return m_running; }
    // Ends the read wherever it is; nothing is stored.
    void Kill();

    // What the reader calls itself while it holds the radio.
    static const QString& holderName();

signals:
    // A read has ended (stored, no reply, given way or killed).
    void finished();

private:
    void look();
    // The reply whole: the radio's time when it holds one, else no time.
    void take();
    // An operation takes the radio: the reply is waited for (no handler
    // runs) for what is left of the read's time, taken in, and the read ends.
    void finishNow();
    void end();
    QTimer m_timer;
    LinkClock m_started;
    RadioBusy::Hold m_hold;
    Exchange::Pending m_exchange;
    int m_looks = 0;
    bool m_running = false;
};

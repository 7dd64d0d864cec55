// How the calibration run reaches the radio and the time: the program's one
// link (DataIO), the run's clock and its two kinds of wait (a fixed wait and
// a polled wait for a reply), both letting pending events run so the
// wizard's Cancel and painting go on. The run talks to nothing else, so a
// test can put its own subclass in (install) and play the run's hours of
// waiting on a clock of its own, still against a real link.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <functional>

class OperationReport;

class WizardLink {
public:
    WizardLink();
    virtual ~WizardLink() = default;

    // The link (DataIO::instance()): pending input discarded and output
    // sent, bytes written, pending input looked at or taken.
    virtual void Flush();
    virtual void Write(const QByteArray& bytes);
    virtual QByteArray LookAhead();
    virtual QByteArray ReadAll();
    // True once the link has gone (closed, the socket dropped, the device
    // gone) and until it is opened again.
    virtual bool Lost();
    // Opens the link again the way the program opens it; a network link
    // that cannot connect says why through report.
    virtual bool Reopen(OperationReport& report);

    // The run's clock, in microseconds.
    virtual qint64 Microseconds();
    // Lets pending events run for ms milliseconds, the whole time.
    virtual void Pause(int ms);
    // Asks done() at once and then about every millisecond, events running
    // in between, until it holds (true) or timeoutMs have passed or the link
    // is lost (false).
    virtual bool Await(const std::function<bool()>& done, int timeoutMs);

    // The link the run uses: one a test installed, else the program's own.
    static WizardLink& current();
    // Installs link (not owned); nullptr goes back to the program's own.
    static void install(WizardLink* link);

private:
    QElapsedTimer m_clock;
    bool m_lostSeen = false;
};

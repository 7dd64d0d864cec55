// The simulated radio as the link's peer on a clock the link drives: the
// program's link (DataIO::setPeer) talks to the radio through its SyncPort,
// so an operation runs in this thread in no time, with the program's own
// waits, and the radio's restarts pass on the same clock. The hooks let a
// checker see each thing the program does to the link, with its moment.
#pragma once

#include "link/DataIO.h"
#include "sim/SyncPort.h"

#include <functional>

class SyncPeer : public LinkPeer {
public:
    explicit SyncPeer(zn7sim::SyncPort* port) : m_port(port) {}

    qint64 nowNs() const override { return m_port->nowNs(); }
    void write(const QByteArray& bytes) override
    {
        if (onWrite)
            onWrite(bytes);
        m_port->write(bytes);
    }
    qint64 nextEventNs() const override { return m_port->nextEventNs(); }
    QByteArray advanceTo(qint64 ns) override
    {
        const QByteArray got = m_port->advanceTo(ns);
        if (onDelivered && !got.isEmpty())
            onDelivered(got);
        return got;
    }
    void waitBegins(qint64 deadlineNs) override
    {
        if (onWait)
            onWait(deadlineNs);
        m_port->waitBegins(deadlineNs);
    }
    void setLineSpeed(int bitsPerSecond) override
    {
        if (onLineSpeed)
            onLineSpeed(bitsPerSecond);
        m_port->setLineSpeed(bitsPerSecond);
    }

    zn7sim::SyncPort* port() const { return m_port; }

    std::function<void(const QByteArray&)> onWrite;
    std::function<void(qint64 deadlineNs)> onWait;
    std::function<void(int bitsPerSecond)> onLineSpeed;
    std::function<void(const QByteArray&)> onDelivered; // bytes that reached the program

private:
    zn7sim::SyncPort* m_port;
};

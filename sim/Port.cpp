#include "sim/Port.h"

#include "sim/Radio.h"

#include <algorithm>

namespace zn7sim {

Port::Port(Radio* radio, QObject* parent) : QObject(parent), m_radio(radio)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
    m_inTimer.setSingleShot(true);
    m_inTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_inTimer, &QTimer::timeout, this, [this] { pumpIn(); });
    m_clock.start();
    m_radio->attach(this);
}

Port::~Port()
{
    m_radio->detach(this);
}

void Port::enqueue(const QByteArray& bytes, int delayMs)
{
    if (bytes.isEmpty() && delayMs <= 0)
        return;
    m_radio->countAnswered(bytes.size());
    Segment s;
    s.bytes = bytes;
    s.delayMs = std::max(0, delayMs);
    m_queue.push_back(s);
    if (!m_timer.isActive())
        pump();
}

void Port::discardPending()
{
    qint64 unsent = 0;
    for (const Segment& s : m_queue) unsent += s.bytes.size() - s.sent;
    m_queue.clear();
    m_radio->countAnswered(-unsent);
}

void Port::deliver(const QByteArray& bytes)
{
    const int speed = m_radio->pacing() ? m_radio->speed() : 0;
    if (speed <= 0 && m_in.isEmpty()) {
        m_radio->receive(this, bytes);
        return;
    }
    if (m_in.isEmpty()) {
        const qint64 byteNs = speed > 0 ? 10'000'000'000LL / speed : 0;
        m_inNextDueNs = std::max(m_clock.nsecsElapsed(), m_inNextDueNs) + byteNs;
    }
    m_in += bytes;
    pumpIn();
}

// Hands the radio every queued byte whose last bit is due by now.
void Port::pumpIn()
{
    const int speed = m_radio->pacing() ? m_radio->speed() : 0;
    if (speed <= 0) { // pacing switched off meanwhile: the rest at once
        const QByteArray rest = m_in;
        m_in.clear();
        if (!rest.isEmpty()) m_radio->receive(this, rest);
        return;
    }
    const qint64 byteNs = 10'000'000'000LL / speed;
    const qint64 now = m_clock.nsecsElapsed();
    if (now >= m_inNextDueNs) {
        const int n = int(std::min<qint64>(m_in.size(), (now - m_inNextDueNs) / byteNs + 1));
        const QByteArray chunk = m_in.left(n);
        m_in.remove(0, n);
        m_inNextDueNs += (n - 1) * byteNs;
        if (!m_in.isEmpty()) m_inNextDueNs += byteNs;
        m_radio->receive(this, chunk);
    }
    if (!m_in.isEmpty())
        m_inTimer.start(int(std::max<qint64>(0, (m_inNextDueNs - now + 999'999) / 1'000'000)));
}

void Port::pump()
{
    while (!m_queue.empty()) {
        Segment& s = m_queue.front();
        const qint64 now = m_clock.elapsed();
        if (!s.started) {
            s.started = true;
            s.startAt = std::max(now, m_lineFreeAt) + s.delayMs;
        }
        if (now < s.startAt) {
            m_timer.start(int(s.startAt - now));
            return;
        }
        const int speed = m_radio->pacing() ? m_radio->speed() : 0;
        if (speed <= 0) {
            writeRaw(s.bytes.mid(s.sent));
            m_lineFreeAt = now;
            m_queue.pop_front();
            continue;
        }
        // Paced: byte k of the segment may leave once its 10 bits have had time.
        const qint64 dueBytes = (now - s.startAt) * speed / 10000 + 1;
        const int n = int(std::min<qint64>(dueBytes - s.sent, s.bytes.size() - s.sent));
        if (n > 0) {
            writeRaw(s.bytes.mid(s.sent, n));
            s.sent += n;
        }
        if (s.sent < s.bytes.size()) {
            const qint64 nextAt = s.startAt + (qint64(s.sent) * 10000 + speed - 1) / speed;
            m_timer.start(int(std::max<qint64>(1, nextAt - now)));
            return;
        }
        m_lineFreeAt = s.startAt + (qint64(s.bytes.size()) * 10000) / speed;
        m_queue.pop_front();
    }
}

} // namespace zn7sim

#include "sim/Port.h"

#include "sim/Radio.h"

#include <algorithm>

namespace zn7sim {

Port::Port(Radio* radio, QObject* parent) : QObject(parent), m_radio(radio)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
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
    Segment s;
    s.bytes = bytes;
    s.delayMs = std::max(0, delayMs);
    m_queue.push_back(s);
    if (!m_timer.isActive())
        pump();
}

void Port::deliver(const QByteArray& bytes)
{
    m_radio->receive(this, bytes);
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

#include "sim/Port.h"

#include "sim/Radio.h"

#include <QThread>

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

void Port::enqueue(const QByteArray& bytes, int delayMs, bool afterWait)
{
    Q_UNUSED(afterWait);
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

namespace {
constexpr qint64 kMsNs = 1'000'000;
// Timers wake to the millisecond at best, often later: the last stretch
// before a byte is due is slept out to the microsecond, so the far end sees
// a unit whole no later than its wire time (at most this long a sleep).
constexpr qint64 kPreciseNs = 2 * kMsNs;

void sleepNs(qint64 ns)
{
    if (ns > 0)
        QThread::usleep(quint64((ns + 999) / 1000));
}
}

// Hands the radio every queued byte whose last bit is due by now; the last
// one queued on time to the microsecond, those before it by the millisecond.
void Port::pumpIn()
{
    for (;;) {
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
        if (m_in.isEmpty())
            return;
        const qint64 toLast = m_inNextDueNs + (m_in.size() - 1) * byteNs - now;
        if (toLast <= kPreciseNs) {
            sleepNs(m_inNextDueNs - m_clock.nsecsElapsed());
            continue;
        }
        const qint64 toNext = m_inNextDueNs - now;
        m_inTimer.start(int(std::max<qint64>(1, std::min(toNext, toLast - kPreciseNs) / kMsNs)));
        return;
    }
}

void Port::pump()
{
    while (!m_queue.empty()) {
        Segment& s = m_queue.front();
        const qint64 now = m_clock.nsecsElapsed();
        if (!s.started) {
            s.started = true;
            s.startAt = std::max(now, m_lineFreeAt) + s.delayMs * kMsNs;
        }
        const int speed = m_radio->pacing() ? m_radio->speed() : 0;
        if (now < s.startAt) {
            // A delay of the radio's own (a fault rule): to the millisecond;
            // behind another answer on the line: to the microsecond.
            if (s.delayMs == 0 && speed > 0 && s.startAt - now <= kPreciseNs) {
                sleepNs(s.startAt - now);
                continue;
            }
            m_timer.start(int(std::max<qint64>(1, (s.startAt - now) / kMsNs)));
            return;
        }
        if (speed <= 0) {
            writeRaw(s.bytes.mid(s.sent));
            m_lineFreeAt = now;
            m_queue.pop_front();
            continue;
        }
        // Paced: byte k has crossed the wire once its 10 bits have had time,
        // (k + 1) byte times after the segment began.
        const qint64 byteNs = 10'000'000'000LL / speed;
        const qint64 dueBytes = (now - s.startAt) / byteNs;
        const int n = int(std::min<qint64>(dueBytes - s.sent, s.bytes.size() - s.sent));
        if (n > 0) {
            writeRaw(s.bytes.mid(s.sent, n));
            s.sent += n;
        }
        if (s.sent < s.bytes.size()) {
            const qint64 toNext = s.startAt + qint64(s.sent + 1) * byteNs - now;
            const qint64 toLast = s.startAt + qint64(s.bytes.size()) * byteNs - now;
            if (toLast <= kPreciseNs) {
                sleepNs(toNext);
                continue;
            }
            m_timer.start(
                int(std::max<qint64>(1, std::min(toNext, toLast - kPreciseNs) / kMsNs)));
            return;
        }
        m_lineFreeAt = s.startAt + qint64(s.bytes.size()) * byteNs;
        m_queue.pop_front();
    }
}

} // namespace zn7sim

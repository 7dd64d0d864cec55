/*
 * Runs a radio port on a clock that moves only when the caller calls advanceTo. Paced bytes from
 * write wait in toRadio with their arrival times, while unpaced ones reach the radio at once;
 * answers come back through enqueue and wait in out as segments. Only the front segment is ever
 * timed, by resolveFront, which therefore runs whenever the front changes or a wait becomes known.
 * advanceTo then plays both queues in time order, and digest condenses the same state for
 * comparison.
 */
#include "sim/SyncPort.h"

#include "sim/Radio.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace zn7sim {

namespace {
constexpr qint64 kNever = std::numeric_limits<qint64>::max();
constexpr qint64 kMsNs = 1'000'000;
} // namespace

SyncPort::SyncPort(Radio* radio, QObject* parent) : Port(radio, parent)
{
    // The clock goes on from where the radio's own clock stands, so that a
    // restart it began before keeps its length.
    m_s.now = radio->elapsedNs();
    // The radio calls back into this port for its time, so the destructor has to clear the source
    // before the port is gone.
    radio->setTimeSource([this] { return m_s.now; });
}

SyncPort::~SyncPort()
{
    m_radio->setTimeSource({});
}

bool SyncPort::lineMatches() const
{
    return m_s.lineSpeed == 0 || m_s.lineSpeed == m_radio->speed();
}

void SyncPort::write(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Sent at another speed than the radio's, the bytes are noise to it.
    if (!lineMatches()) {
        m_radio->noise(this, bytes, m_s.lineSpeed);
        return;
    }
    const int speed = m_radio->pacing() ? m_radio->speed() : 0;
    if (speed <= 0) {
        m_radio->receive(this, bytes);
        return;
    }
    // Ten bit times per byte: at 9600 this gives 1041666 ns, so two bytes written at 0 on a free
    // line arrive at 1041666 and 2083332. Starting from inFreeAt queues a new write behind one
    // still crossing.
    const qint64 byteNs = 10'000'000'000LL / speed;
    qint64 t = std::max(m_s.now, m_s.inFreeAt);
    for (char c : bytes) {
        t += byteNs;
        m_s.toRadio.emplace_back(t, c);
    }
    m_s.inFreeAt = t;
}

void SyncPort::enqueue(const QByteArray& bytes, int delayMs, bool afterWait)
{
    // An empty answer with a delay is still queued, since it holds back the segments behind it.
    if (bytes.isEmpty() && delayMs <= 0)
        return;
    m_radio->countAnswered(bytes.size());
    Segment s;
    s.bytes = bytes;
    s.delayMs = std::max(0, delayMs);
    s.afterWait = afterWait;
    s.queuedAt = m_s.now;
    // With no wait in progress this stays -1, and the segment is held until waitBegins supplies a
    // deadline.
    if (afterWait)
        s.lateFrom = m_s.waitDeadline;
    m_s.out.push_back(s);
    resolveFront();
}

// The segment at the front learns when it begins: once everything before it
// has gone and, late for a wait, once that wait is known.
void SyncPort::resolveFront()
{
    if (m_s.out.empty())
        return;
    Segment& f = m_s.out.front();
    // Once set, the start and byte time stay fixed, even if the radio's speed changes while the
    // segment is crossing.
    if (f.startAt >= 0 || (f.afterWait && f.lateFrom < 0))
        return;
    // The delay counts from when the line is free, not only from queueing: queued at 5 ms, line
    // free at 8 ms, delay 2 ms starts at 10 ms. If it is late for a wait ending at 20 ms, it
    // starts at 21 ms instead.
    qint64 start = std::max(f.queuedAt, m_s.outFreeAt) + f.delayMs * kMsNs;
    if (f.afterWait)
        start = std::max(start, f.lateFrom + kMsNs);
    const int speed = m_radio->pacing() ? m_radio->speed() : 0;
    f.startAt = start;
    f.byteNs = speed > 0 ? 10'000'000'000LL / speed : 0;
}

void SyncPort::waitBegins(qint64 deadlineNs)
{
    m_s.waitDeadline = deadlineNs;
    if (deadlineNs < 0)
        return;
    // Segments already tied to an earlier wait keep that deadline; ending a wait with -1 leaves
    // them alone too.
    for (Segment& s : m_s.out)
        if (s.afterWait && s.lateFrom < 0)
            s.lateFrom = deadlineNs;
    resolveFront();
}

void SyncPort::discardPending()
{
    // Bytes were counted as answered when queued, so the part that never crossed is taken back.
    qint64 unsent = 0;
    for (const Segment& s : m_s.out) unsent += s.bytes.size() - s.sent;
    m_s.out.clear();
    m_radio->countAnswered(-unsent);
}

bool SyncPort::idle() const
{
    return m_s.out.empty() && m_s.toRadio.empty();
}

qint64 SyncPort::frontDueNs() const
{
    if (m_s.out.empty() || m_s.out.front().startAt < 0)
        return kNever;
    const Segment& f = m_s.out.front();
    if (!f.byteNs)
        return f.startAt;
    return f.startAt + (m_s.wholeAnswers ? qint64(f.bytes.size()) : f.sent + 1) * f.byteNs;
}

qint64 SyncPort::nextEventNs() const
{
    const qint64 at = std::min(m_s.toRadio.empty() ? kNever : m_s.toRadio.front().first, frontDueNs());
    return at == kNever ? -1 : at;
}

QByteArray SyncPort::advanceTo(qint64 ns)
{
    QByteArray got;
    // Both due times are worked out afresh on each pass, because a byte handed to the radio may
    // queue an answer that also falls due before ns.
    for (;;) {
        const qint64 inAt = m_s.toRadio.empty() ? kNever : m_s.toRadio.front().first;
        const qint64 outAt = frontDueNs();
        const qint64 at = std::min(inAt, outAt);
        if (at == kNever || at > ns)
            break;
        m_s.now = std::max(m_s.now, at);
        // On a tie the byte to the radio goes first.
        if (inAt <= outAt) {
            // A byte reaches the radio (which may answer it).
            if (m_arrival)
                m_arrival(m_s.now);
            const char one = m_s.toRadio.front().second;
            m_s.toRadio.pop_front();
            m_radio->receive(this, &one, 1);
            continue;
        }
        Segment& f = m_s.out.front();
        const int n = f.byteNs && !m_s.wholeAnswers ? 1 : int(f.bytes.size()) - f.sent;
        const QByteArray piece = f.bytes.mid(f.sent, n);
        f.sent += n;
        // The speed is compared as each piece arrives, so a change of line speed affects answers
        // already queued.
        if (lineMatches()) {
            got += piece;
            // The moment is mixed in before the bytes, so the same bytes at other times give
            // another digest.
            m_s.heardA = digestBytes(digestMix(m_s.heardA, quint64(m_s.now)), piece, 1);
            m_s.heardB = digestBytes(digestMix(m_s.heardB ^ 0x5bd1e995, quint64(m_s.now)), piece, 2);
            if (m_delivery)
                m_delivery(m_s.now);
        } else {
            m_radio->countAnswered(-n); // noise to the program
        }
        if (f.sent >= f.bytes.size()) {
            m_s.outFreeAt = f.byteNs ? f.startAt + qint64(f.bytes.size()) * f.byteNs : m_s.now;
            m_s.out.pop_front();
            resolveFront();
        }
    }
    m_s.now = std::max(m_s.now, ns);
    return got;
}

std::pair<quint64, quint64> SyncPort::digest() const
{
    // Times as they stand from now: two ports at the same moment compare.
    const qint64 now = m_s.now;
    // Unset times become all ones, past ones 0 and future ones their distance from now.
    auto rel = [now](qint64 t) { return t < 0 ? quint64(-1) : quint64(std::max<qint64>(0, t - now)); };
    quint64 a = digestMix(0x9ae16a3b2f90404fULL, quint64(now));
    quint64 b = digestMix(0xc3a5c85c97cb3127ULL, quint64(now));
    auto add = [&](quint64 v) {
        a = digestMix(a, v);
        b = digestMix(b ^ 0xb492b66fbe98f273ULL, v);
    };
    add(quint64(m_s.lineSpeed));
    add(m_s.wholeAnswers);
    add(rel(m_s.inFreeAt));
    for (const auto& [t, c] : m_s.toRadio) {
        add(rel(t));
        add(quint8(c));
    }
    add(rel(m_s.outFreeAt));
    for (const Segment& s : m_s.out) {
        add(digestBytes(0, s.bytes, 3));
        add(quint64(s.delayMs));
        add(s.afterWait);
        // Moments already past change nothing to come, so they count alike.
        add(rel(s.queuedAt));
        add(s.lateFrom < 0 ? quint64(-1) : rel(s.lateFrom + kMsNs));
        add(s.startAt < 0 ? quint64(-1) : rel(s.startAt + (s.sent + 1) * s.byteNs));
        add(quint64(s.byteNs));
        add(quint64(s.sent));
    }
    add(rel(m_s.waitDeadline));
    add(m_s.heardA);
    add(m_s.heardB);
    return {a, b};
}

} // namespace zn7sim

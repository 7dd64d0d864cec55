/*
 * Nothing ticks here: the time of day is worked out on demand from a base time and the elapsed
 * reading at which it held. Callers pass in the radio's elapsed milliseconds. Setting the time or
 * the manual mode renews both halves of that pair, while advancing or stepping a field shifts the
 * base time alone. Results wrap at midnight in either direction.
 */
#include "sim/RadioClock.h"

#include <QDateTime>

namespace zn7sim {

RadioClock::RadioClock()
{
    m_baseMs = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
}

int RadioClock::msOfDay(qint64 nowMs) const
{
    const qint64 t = m_manual ? m_baseMs : m_baseMs + (nowMs - m_baseAt);
    // The second modulo lifts a negative remainder into the day: t = -1000 gives 86399000, one
    // second before midnight.
    return int(((t % kDayMs) + kDayMs) % kDayMs);
}

QTime RadioClock::time(qint64 nowMs) const
{
    return QTime::fromMSecsSinceStartOfDay(msOfDay(nowMs));
}

void RadioClock::setTime(const QTime& t, qint64 nowMs)
{
    m_baseMs = t.isValid() ? t.msecsSinceStartOfDay() : 0;
    m_baseAt = nowMs;
}

void RadioClock::setManual(bool on, qint64 nowMs)
{
    // Read the time under the old mode and base before replacing them; otherwise the clock would
    // jump when it stops or starts.
    m_baseMs = msOfDay(nowMs);
    m_baseAt = nowMs;
    m_manual = on;
}

void RadioClock::advance(qint64 ms)
{
    m_baseMs = int((((m_baseMs + ms) % kDayMs) + kDayMs) % kDayMs);
}

QByteArray RadioClock::displayBytes(qint64 nowMs) const
{
    const QTime t = time(nowMs);
    const auto digit = [](int v, bool point) { return char((point ? 0xB0 : 0x30) + v); };
    QByteArray out;
    out += digit(t.hour() / 10, false);
    out += digit(t.hour() % 10, false);
    out += digit(t.minute() / 10, true);
    out += digit(t.minute() % 10, false);
    out += digit(t.second() / 10, true);
    out += digit(t.second() % 10, false);
    return out;
}

std::optional<QByteArray> RadioClock::command(const QByteArray& cmd, bool timeMenuShown, qint64 nowMs)
{
    Field chosen = Field::None;
    if (cmd == "SWT19;") chosen = Field::Hours;
    else if (cmd == "SWT27;") chosen = Field::Minutes;
    else if (cmd == "SWT20;") chosen = Field::Seconds;
    if (chosen != Field::None) {
        if (!timeMenuShown) return std::nullopt; // another switch's business
        m_field = chosen;
        return QByteArray();
    }
    if (cmd != "UP;" && cmd != "DN;") return std::nullopt;
    if (!timeMenuShown || m_field == Field::None) return std::nullopt;
    const int step = cmd == "UP;" ? 1 : -1;
    QTime t = time(nowMs);
    int h = t.hour(), m = t.minute(), s = t.second();
    switch (m_field) {
    case Field::Hours: h = (h + step + 24) % 24; break;
    case Field::Minutes: m = (m + step + 60) % 60; break;
    case Field::Seconds: s = (s + step + 60) % 60; break;
    case Field::None: break;
    }
    // The milliseconds run on: stepping a field moves only that field.
    const QTime stepped(h, m, s, t.msec());
    // The shift goes onto the base, so m_baseAt stays valid. Minute 59 stepped up becomes 0 in the
    // same hour, a delta of -3540000.
    const int delta = stepped.msecsSinceStartOfDay() - t.msecsSinceStartOfDay();
    m_baseMs = int((((m_baseMs + delta) % kDayMs) + kDayMs) % kDayMs);
    return QByteArray();
}

} // namespace zn7sim

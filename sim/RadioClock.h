// The simulated radio's clock module: a time of day that runs with real time
// or, for tests, stands still until it is advanced, shown in the display of
// the time menu entry (73), and set there by switch taps that choose a field
// and "UP;"/"DN;" taps that step it. Plain data; the radio calls it under its
// lock with its own elapsed-time reading.
#pragma once

#include <QByteArray>
#include <QTime>
#include <optional>

namespace zn7sim {

constexpr int kTimeMenuEntry = 73;

class RadioClock {
public:
    enum class Field { None, Hours, Minutes, Seconds };

    RadioClock(); // UTC time of day of the machine, running

    QTime time(qint64 nowMs) const;
    int msOfDay(qint64 nowMs) const;
    void setTime(const QTime& t, qint64 nowMs);
    // A manual clock stands still except when advance() moves it.
    bool manual() const { return m_manual; }
    void setManual(bool on, qint64 nowMs);
    void advance(qint64 ms);

    // The six display bytes of the time: hh, then the minutes and seconds
    // with a decimal point in front of each, carried as bit 7 of the digit
    // after the point ("12" 0xB3 "4" 0xB5 "6" for 12:34:56).
    QByteArray displayBytes(qint64 nowMs) const;

    // "SWT19;" / "SWT27;" / "SWT20;" choose hours / minutes / seconds and
    // "UP;" / "DN;" step the chosen field by one, wrapping within it with no
    // carry into the next; only while the time menu is shown. Any other
    // command: nullopt. A handled command returns an empty reply.
    std::optional<QByteArray> command(const QByteArray& cmd, bool timeMenuShown, qint64 nowMs);
    Field field() const { return m_field; }
    void leaveMenu() { m_field = Field::None; }

private:
    static constexpr int kDayMs = 24 * 3600 * 1000;
    int m_baseMs = 0;       // time of day at m_baseAt
    qint64 m_baseAt = 0;    // radio elapsed ms when m_baseMs held
    bool m_manual = false;
    Field m_field = Field::None;
};

} // namespace zn7sim

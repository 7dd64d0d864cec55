// The radio clock's texts and taps, without the link: the time read from
// the display reply of the time menu entry (a reply that is not a valid
// time gives none), the PC's time in UTC or local time, the command-set
// mode reply and what it asks to restore, and the up/down taps that bring
// one field of the radio's clock to the PC's.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace Q9Clock {

// "hh:mm:ss" from the display reply to "DS;" in the time menu entry: bytes
// 5 and 6 the hours, 7 and 8 the minutes and 9 and 10 the seconds, each
// tens digit after the first carrying the display's decimal point (bit 7).
// Empty when the reply is not the whole display answer (13 bytes, the last
// its ";"), does not begin with "DS" or does not hold a time of day there.
QString DecodeDisplay(const QByteArray& reply);
constexpr int kDisplayReplyBytes = 13;

struct Hms {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The PC's time of `local` (a local date and time with its offset from
// UTC), in UTC when utc is true, as hh:mm:ss with its three numbers.
struct PcTime {
    Hms hms;
    QString text;
};
PcTime TimeString(const QDateTime& local, bool utc);

// How far apart two times of day are, in seconds, the shorter way round
// the clock: 23:59:59 and 00:00:01 are 2 s apart, either way round.
int SecondsApart(const Hms& a, const Hms& b);

// The radio's time read by position from the text shown: hours from the
// first two characters, minutes from the fourth and fifth, seconds from
// the last two, each 0 when the characters do not begin with a number.
Hms ReadByPosition(const QString& text);

// The reply to the mode query "q9;": valid when it is one mode reply
// ("Q9", a digit or letter, ";"); mode 1 needs nothing; any other mode is
// sent back (as "Q9" and that mode, a letter in upper case) when the clock
// window closes.
struct ModeReply {
    bool valid = false;
    bool mode1 = false;
    QByteArray restore; // the command that puts the reported mode back
};
ModeReply ParseModeReply(const QByteArray& reply);

// The taps that bring a field from the radio's value to the PC's: "UP;"
// for each unit the PC is ahead, "DN;" for each unit it is behind, never
// across the step from the top of the field to 0.
QList<QByteArray> Taps(int radio, int pc);

} // namespace Q9Clock

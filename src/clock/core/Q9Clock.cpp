#include "clock/core/Q9Clock.h"

namespace Q9Clock {

namespace {
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// A tens digit with the display's decimal point: 0xB0 to 0xB5.
int pointedTens(char c)
{
    const int v = static_cast<unsigned char>(c) ^ 0xB0;
    return v >= 0 && v <= 5 ? v : -1;
}
QString two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }
int leadingNumber(const QString& text)
{
    int v = 0;
    int i = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128)
        v = v * 10 + (text.at(i++).unicode() - '0');
    return v;
}
} // namespace

QString DecodeDisplay(const QByteArray& reply)
{
    if (reply.size() != kDisplayReplyBytes || !reply.startsWith("DS") || !reply.endsWith(';'))
        return QString();
    const char* b = reply.constData() + 4; // bytes 5 to 10
    const int minuteTens = pointedTens(b[2]), secondTens = pointedTens(b[4]);
    if (!isDigit(b[0]) || !isDigit(b[1]) || minuteTens < 0 || !isDigit(b[3]) || secondTens < 0
        || !isDigit(b[5]))
        return QString();
    const int hour = (b[0] - '0') * 10 + (b[1] - '0');
    if (hour > 23)
        return QString();
    return QString::fromLatin1(b, 2) + QLatin1Char(':') + QString::number(minuteTens)
           + QLatin1Char(b[3]) + QLatin1Char(':') + QString::number(secondTens) + QLatin1Char(b[5]);
}

PcTime TimeString(const QDateTime& local, bool utc)
{
    // UTC is the local time less the offset in force now. Stepping a local
    // time back by that offset would land, in the hours after a summer-time
    // change, on a time shown with the other offset: an hour (or half) out.
    const QTime tod = utc ? local.toUTC().time() : local.time();
    PcTime p;
    p.hms = {tod.hour(), tod.minute(), tod.second()};
    p.text = two(p.hms.hour) + QLatin1Char(':') + two(p.hms.minute) + QLatin1Char(':')
             + two(p.hms.second);
    return p;
}

int SecondsApart(const Hms& a, const Hms& b)
{
    constexpr int kDay = 24 * 3600;
    const int d = (((a.hour - b.hour) * 3600 + (a.minute - b.minute) * 60 + (a.second - b.second))
                       % kDay
                   + kDay)
                  % kDay;
    return qMin(d, kDay - d);
}

Hms ReadByPosition(const QString& text)
{
    return {leadingNumber(text.left(2)), leadingNumber(text.mid(3, 2)),
            leadingNumber(text.size() >= 2 ? text.right(2) : text)};
}

ModeReply ParseModeReply(const QByteArray& reply)
{
    ModeReply r;
    if (reply.size() != 4 || reply.left(2).toUpper() != "Q9" || reply.at(3) != ';')
        return r;
    const char mode = reply.at(2);
    if (!QChar::fromLatin1(mode).isLetterOrNumber() || static_cast<unsigned char>(mode) > 127)
        return r;
    r.valid = true;
    r.mode1 = mode == '1';
    if (!r.mode1)
        r.restore = QByteArray("Q9") + QChar::fromLatin1(mode).toUpper().toLatin1() + ';';
    return r;
}

QList<QByteArray> Taps(int radio, int pc)
{
    return pc >= radio ? QList<QByteArray>(pc - radio, "UP;")
                       : QList<QByteArray>(radio - pc, "DN;");
}

} // namespace Q9Clock

/*
 * Checks and decodes the radio's text replies with functions that keep no state between calls.
 * IsReplyTo takes the expected kind from KindAsked and accepts or rejects the whole reply; the
 * decoders then pick a flag, a number or a power out of text by its position and leading
 * characters.
 */
#include "calibration/core/CalibrationReplies.h"

namespace CalibrationReplies {

namespace {
bool startsWith(const QString& text, const QString& prefix)
{
    return text.size() >= prefix.size()
           && text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}
bool isLetter(QChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

QString KindAsked(const QString& command)
{
    QString last = command;
    // Without its closing ";" the text's last ";" is the one before the final command: "BN05;BN"
    // leaves "BN". A single command has none, and -1 + 1 keeps it from its start.
    if (last.endsWith(QLatin1Char(';')))
        last.chop(1);
    last = last.mid(last.lastIndexOf(QLatin1Char(';')) + 1);
    int n = 0;
    while (n < last.size() && isLetter(last.at(n)))
        ++n;
    return last.left(n).toUpper();
}

bool IsReplyTo(const QString& command, const QString& reply)
{
    const QString kind = KindAsked(command);
    // The first ";" must also be the last character, so two replies run together, such as
    // "DB1;DB2;", are refused.
    if (kind.isEmpty() || !startsWith(reply, kind) || !reply.endsWith(QLatin1Char(';'))
        || reply.indexOf(QLatin1Char(';')) != reply.size() - 1)
        return false;
    const QString value = reply.mid(kind.size()).chopped(1);
    if (kind == QLatin1String("DB") || kind == QLatin1String("DS"))
        return true;
    // A bare "BN;" carries no value and is no answer, while a bare "DB;" has passed above.
    if (value.isEmpty())
        return false;
    if (kind == QLatin1String("IC"))
        return true;
    for (const QChar c : value)
        if (!(c >= '0' && c <= '9') && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    return true;
}

bool ShowsTxTest(const QString& icReply)
{
    return icReply.size() >= 3 && (icReply.at(2).unicode() & 0x20) != 0;
}

int ParseSwr(const QString& reply)
{
    if (!startsWith(reply, QStringLiteral("DS")))
        return 0;
    // Worked example: after "DS", "1" gives 1, then the byte 0xB5 gives 1 * 10 + 5 = 15, an SWR of
    // 1.5.
    int v = 0;
    for (qsizetype i = 2; i < reply.size(); ++i) {
        const ushort c = reply.at(i).unicode();
        if (c == '@')
            continue;
        if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
        else if (c >= 0xB0 && c <= 0xB9)
            return v * 10 + (c - 0xB0);
        else if (c == ':')
            return v * 10;
        else
            return v;
        if (v > 100000)
            return v; // no display holds more digits; a garbled one stops here
    }
    return v;
}

bool IsGoodCalibrationPower(const QString& sample, int phase)
{
    static const char* const four[] = {"  4.0 W", "  3.9 W", "  4.1 W"};
    static const char* const six[] = {"  6.0 W", "  5.9 W", "  6.1 W"};
    const char* const* good = phase == 0 ? four : phase == 1 ? six : nullptr;
    if (!good)
        return false;
    for (int i = 0; i < 3; ++i)
        if (startsWith(sample, QLatin1String(good[i])))
            return true;
    return false;
}

QString SampleText(const QString& sample)
{
    QString s = sample;
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s.trimmed();
}

} // namespace CalibrationReplies

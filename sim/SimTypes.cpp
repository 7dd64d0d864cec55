/*
 * Converts modes, lone-semicolon answers and fault rules between their values and text. The simple
 * parsers trim and lowercase the input and write their result only when a name matches. A fault
 * rule is a comma-separated list of key=value fields: parseFaultRule fills a default-constructed
 * rule from it, using the fault-kind parser for its kind, and faultRuleText compares a rule with
 * another default one to decide which numbers to write.
 */
#include "sim/SimTypes.h"

#include <QRegularExpression>
#include <QStringList>

namespace zn7sim {

QString modeName(Mode m)
{
    switch (m) {
    case Mode::Main: return QStringLiteral("main");
    case Mode::Boot: return QStringLiteral("boot");
    case Mode::Silent: return QStringLiteral("silent");
    }
    // Reached only by a value outside the three enumerators; the caller then gets a null string.
    return {};
}

bool parseMode(const QString& text, Mode* out)
{
    const QString t = text.trimmed().toLower();
    if (t == "main") *out = Mode::Main;
    else if (t == "boot") *out = Mode::Boot;
    else if (t == "silent") *out = Mode::Silent;
    else return false;
    return true;
}

QString loneSemicolonName(LoneSemicolon a)
{
    return a == LoneSemicolon::Echo ? QStringLiteral("echo") : QStringLiteral("unknown");
}

bool parseLoneSemicolon(const QString& text, LoneSemicolon* out)
{
    const QString t = text.trimmed().toLower();
    if (t == "echo") *out = LoneSemicolon::Echo;
    else if (t == "unknown") *out = LoneSemicolon::Unknown;
    else return false;
    return true;
}

bool isRadioSpeed(int bps)
{
    for (int s : kSpeeds)
        if (s == bps) return true;
    return false;
}

namespace {
struct KindName { FaultRule::Kind kind; const char* name; };
// Both directions of the kind conversion search this table, so a kind without a row here prints as
// "?" and cannot be parsed.
const KindName kKindNames[] = {
    {FaultRule::Split, "split"},
    {FaultRule::Delay, "delay"},
    {FaultRule::CorruptChecksum, "corrupt-checksum"},
    {FaultRule::Stale, "stale"},
    {FaultRule::Drop, "drop"},
    {FaultRule::Garble, "garble"},
    {FaultRule::Refuse, "refuse"},
    {FaultRule::Replace, "replace"},
    {FaultRule::Merge, "merge"},
    {FaultRule::Ignore, "ignore"},
    {FaultRule::DropBytes, "drop-bytes"},
    {FaultRule::CorruptBytes, "corrupt-bytes"},
    {FaultRule::SilentAfter, "silent-after"},
    {FaultRule::Double, "double"},
    {FaultRule::LoseByte, "lose-byte"},
    {FaultRule::DoubleByte, "double-byte"},
    {FaultRule::FlipBit, "flip-bit"},
    {FaultRule::PowerCycle, "power-cycle"},
    {FaultRule::InsertByte, "insert-byte"},
    {FaultRule::Late, "late"},
    {FaultRule::Reject, "reject"},
};
}

QString faultKindName(FaultRule::Kind k)
{
    for (const auto& kn : kKindNames)
        if (kn.kind == k) return QString::fromLatin1(kn.name);
    return QStringLiteral("?");
}

bool parseFaultKind(const QString& text, FaultRule::Kind* out)
{
    const QString t = text.trimmed().toLower();
    for (const auto& kn : kKindNames)
        if (t == QLatin1String(kn.name)) {
            *out = kn.kind;
            return true;
        }
    return false;
}

// Fields are applied in the order given: a repeated key replaces the earlier value, except that
// "at" positions accumulate, and "data" and "hex" share one target. On failure *out keeps its old
// value and the reason goes to error, which may be null.
bool parseFaultRule(const QString& text, FaultRule* out, QString* error)
{
    FaultRule r;
    bool haveKind = false;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Commas split the text before any value is read, so no value can contain one; a comma byte is
    // given as hex=2c instead.
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        // Only the first equals sign divides key from value: match=a=b yields the value "a=b". The
        // value is not trimmed, so spaces after the sign stay in match and data.
        const int eq = part.indexOf('=');
        const QString key = (eq < 0 ? part : part.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : part.mid(eq + 1);
        bool ok = true;
        if (key == "kind") {
            if (!parseFaultKind(value, &r.kind)) return fail("unknown fault kind: " + value);
            haveKind = true;
        } else if (key == "match") {
            r.match = value;
            if (!QRegularExpression(value).isValid()) return fail("bad match expression: " + value);
        } else if (key == "times") {
            r.times = value.toInt(&ok);
        } else if (key == "delay") {
            r.delayMs = value.toInt(&ok);
        } else if (key == "at") {
            for (const QString& p : value.split(':', Qt::SkipEmptyParts)) {
                r.splitAt << p.toInt(&ok);
                // Stop at the first bad number, because the next conversion would overwrite ok: in
                // 3:x:5 the 5 would hide the failed x.
                if (!ok) break;
            }
        } else if (key == "block") {
            r.block = value.toInt(&ok);
        } else if (key == "offset") {
            r.offset = value.toInt(&ok);
        } else if (key == "count") {
            r.count = value.toInt(&ok);
        } else if (key == "answer") {
            r.answer = value.toInt(&ok);
        } else if (key == "dir") {
            const QString d = value.trimmed().toLower();
            if (d != "in" && d != "out") return fail("dir is in (to the radio) or out: " + value);
            r.toRadio = d == "in";
        } else if (key == "bit") {
            r.bit = value.toInt(&ok);
            ok = ok && r.bit >= 0 && r.bit <= 7;
        } else if (key == "data") {
            r.data = value.toLatin1();
        } else if (key == "hex") {
            r.data = QByteArray::fromHex(value.toLatin1());
        } else {
            return fail("unknown fault field: " + key);
        }
        // Text fields leave ok true. A bit outside 0 to 7 also ends up here, so bit=8 is reported
        // as a bad number.
        if (!ok) return fail("bad number in fault field " + key + ": " + value);
    }
    if (!haveKind) return fail("a fault needs kind=...");
    *out = r;
    // The caller's rule is replaced only now, once every field has been accepted and a kind was
    // given.
    return true;
}

QString faultRuleText(const FaultRule& r)
{
    // A default rule serves as the yardstick, so numbers left out of the text regain the same
    // values when it is parsed again.
    const FaultRule d;
    QStringList f{"kind=" + faultKindName(r.kind)};
    if (!r.match.isEmpty()) f << "match=" + r.match;
    if (r.block != d.block) f << "block=" + QString::number(r.block);
    if (r.answer != d.answer) f << "answer=" + QString::number(r.answer);
    if (r.toRadio) f << "dir=in";
    if (r.times != d.times) f << "times=" + QString::number(r.times);
    if (r.delayMs != d.delayMs) f << "delay=" + QString::number(r.delayMs);
    if (!r.splitAt.isEmpty()) {
        QStringList at;
        for (int a : r.splitAt) at << QString::number(a);
        f << "at=" + at.join(':');
    }
    if (r.offset != d.offset) f << "offset=" + QString::number(r.offset);
    if (r.count != d.count) f << "count=" + QString::number(r.count);
    if (r.bit != d.bit) f << "bit=" + QString::number(r.bit);
    // Bytes are written as hex even if they came from data=, which keeps commas and unprintable
    // bytes from upsetting the field list: "A;" becomes hex=413b.
    if (!r.data.isEmpty()) f << "hex=" + QString::fromLatin1(r.data.toHex());
    return f.join(',');
}

} // namespace zn7sim

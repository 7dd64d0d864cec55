/*
 * Turns command macros into the radio's EEPROM records and back, checks texts against the editor's
 * rules, and moves records over the link. ReadPage and WriteRecord hold the radio-busy guard and
 * hand the shared transfer functions this module's own exchange. That exchange takes its waiting
 * time from the shared timings at each command, so a changed value counts from the next one on.
 */
#include "editors/core/MacroRecords.h"

#include "base/ModuleReset.h"
#include "config/core/EepromTransfer.h"
#include "base/Globals.h"
#include "link/Exchange.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"

namespace MacroRecords {

using namespace SaveRestoreZN7Config;

Timings timings;

namespace {

// The registered reset puts the default wait back, so a shortened one does not outlast it.
const ModuleReset::Registration g_reset(QStringLiteral("MacroRecords"), [] { timings = {}; });

QByteArray bytesOf(const QString& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s)
        out.append(ByteOf(c));
    return out;
}

QString untilZero(const QByteArray& bytes)
{
    const int end = int(bytes.indexOf('\0'));
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

Asking editorAsking()
{
    Asking how;
    how.exchange = &SendCommandGetResponse;
    how.readTries = kReadTries;
    return how;
}

} // namespace

bool IsMacroChar(QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; }

int FieldLimit(int macro, bool command)
{
    if (macro < 0 || macro >= kRadioMacros)
        return kFieldChars;
    return command ? kTextChars + 1 : kLabelChars;
}

QString RuleBroken(const QString& text, int macro, bool command)
{
    for (QChar c : text) {
        if (!IsMacroChar(c))
            return QStringLiteral("it holds a control character");
    }
    const int limit = FieldLimit(macro, command);
    if (text.size() > limit)
        return QStringLiteral("it is longer than %1 characters").arg(limit);
    return QString();
}

char ByteOf(QChar c) { return c.unicode() <= 0xFF ? char(c.unicode()) : '?'; }

QString UpperCase(const QString& s)
{
    QString out(s);
    for (QChar& c : out) {
        // One character for one: the lengths are checked before the upper
        // casing, and a byte must stay the character it was ("\u00FF" would
        // become "\u0178", whose low byte is "x").
        const QChar up = c.toUpper();
        // Within the byte range a character changes only if its upper case stays there: 0xE9
        // becomes 0xC9, but 0xB5 stays, since its upper case is 0x39C.
        if (c.unicode() > 0xFF || up.unicode() <= 0xFF)
            c = up;
    }
    return out;
}

QByteArray EncodeRecord(const QString& label, const QString& text)
{
    // The padding keeps the zero on byte 7 and the text at byte 8 whatever the label's length.
    // Label "CQ" with text "KY TEST;" gives 7 + 1 + 8 + 1 = 17 bytes.
    const QString labelArea = label.left(kLabelChars).leftJustified(kLabelChars, QLatin1Char(' '));
    QByteArray bytes = bytesOf(UpperCase(labelArea));
    bytes.append('\0');
    bytes.append(bytesOf(UpperCase(text.left(kTextChars))));
    bytes.append('\0');
    return bytes;
}

Macro DecodeRecord(const QByteArray& record)
{
    Macro m;
    // Trimming takes off the padding EncodeRecord added, and with it any blanks the label itself
    // began or ended with.
    m.label = untilZero(record.left(kLabelChars + 1)).trimmed();
    m.text = untilZero(record.mid(kLabelChars + 1, kRecordBytes - kLabelChars - 1));
    return m;
}

QString SendCommandGetResponse(const QString& command)
{
    ::Exchange::Options how;
    how.silenceMs = timings.replyWaitMs;
    const ::Exchange::Result r = ::Exchange::Ask(command.toLatin1(), how);
    ::Exchange::LogOthers(r);
    return QString::fromLatin1(r.answer);
}

bool SendCommandNoResponse(const QString& command)
{
    const ::Exchange::Result r = ::Exchange::Set(command.toLatin1());
    ::Exchange::LogOthers(r);
    if (r.refused() || r.setterRefused())
        Globals::SetStatusText(r.refusalText());
    return r.outcome == ::Exchange::Outcome::Sent;
}

PageRead ReadPage(int page)
{
    PageRead r;
    RadioBusy::Guard guard(QStringLiteral("Read Macros"));
    if (!guard)
        return r;
    const Asking how = editorAsking();
    for (int k = 0; k < 2; ++k) {
        QByteArray record;
        // A record is taken whole or not at all: a missing half would shift
        // or empty what the row shows.
        for (int half = 0; half < 2; ++half) {
            // The second half of record 1 starts at 128 + 64 = 192.
            const int offset = k * kRecordBytes + half * kChunkBytes;
            const QString reply = ReadChunkReply(page, offset, kChunkBytes, how);
            if (reply.isEmpty())
                break;
            record.append(ResponseData(reply, kChunkBytes));
        }
        // A failed half leaves the record short of 128 bytes, so it is marked unread, and the
        // page's other record is still tried.
        r.read[k] = record.size() == kRecordBytes;
        if (r.read[k])
            r.records[k] = record;
    }
    return r;
}

WriteCheck WriteRecord(int macro, const QByteArray& record)
{
    RadioBusy::Guard guard(QStringLiteral("Send Macros"));
    if (!guard)
        return WriteCheck::NotHeld; // nothing was sent
    const Asking how = editorAsking();
    // A 17-byte record takes one command, a 100-byte one two, of 64 and 36 bytes. What lies behind
    // a short record is not written; the text's closing zero keeps it from being read as text.
    for (int done = 0; done < record.size(); done += kChunkBytes) {
        const WriteCheck check =
            WriteChunkChecked(Page(macro), Offset(macro) + done, record.mid(done, kChunkBytes), how);
        // Chunks already written stay in the radio, so a result other than Held can mean a record
        // that is part new and part old.
        if (check != WriteCheck::Held)
            return check;
    }
    return WriteCheck::Held;
}

} // namespace MacroRecords

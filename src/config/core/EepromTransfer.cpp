/*
 * Turns single EEPROM commands into transfers that retry and check themselves. Reads of any length
 * are split into chunks, and each chunk is asked for again until its reply parses or the tries run
 * out. A write is judged only by reading its bytes back through that same path, so read retries
 * nest inside write attempts. The caller's Asking travels down unchanged, carrying its exchange,
 * stop test and trace to each command.
 */
#include "config/core/EepromTransfer.h"

#include "config/core/SaveRestoreZN7Config.h"

#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/RadioState.h"


namespace SaveRestoreZN7Config {

namespace {
QString exchange(const Asking& how, const QString& command)
{
    return how.exchange ? how.exchange(command) : SendCommandGetResponse(command);
}
} // namespace

QString ReadChunkReply(int page, int offset, int count, const TraceFn& trace)
{
    Asking how;
    how.trace = trace;
    return ReadChunkReply(page, offset, count, how);
}

QString ReadChunkReply(int page, int offset, int count, const Asking& how)
{
    const TraceFn& trace = how.trace;
    const QString command = FormatERCommand(page, offset, count);
    for (int attempt = 0; attempt < how.readTries; ++attempt) {
        // Asked only before a retry, so the first send goes out even when a stop is already
        // wanted.
        if (attempt > 0 && how.stopped && how.stopped())
            break;
        if (attempt > 0 && trace)
            trace(QStringLiteral("Retry ") + QString::number(attempt));
        if (trace)
            trace(QStringLiteral("Send \"") + command + '"');
        LinkClock t;
        t.start();
        const QString reply = exchange(how, command);
        if (trace) {
            // Rounds to the nearest millisecond: 1,500,000 ns gives 2, 1,499,999 ns gives 1.
            const qint64 ms = (t.nsecsElapsed() + 500000) / 1000000;
            trace(QStringLiteral("Response \"") + reply + QStringLiteral("\" ") + QString::number(ms)
                  + QStringLiteral(" ms"));
        }
        // ParseResponse takes count before offset, the reverse of FormatERCommand; swapped ints
        // would still compile.
        if (ParseResponse(page, count, offset, command, reply))
            return reply;
    }
    return QString();
}

bool ReadEepromBytes(int page, int offset, int count, QByteArray* out, const Asking& how)
{
    // On failure, out keeps the chunks read before the bad one, so callers must check the result
    // first.
    out->clear();
    for (int done = 0; done < count; done += kChunkBytes) {
        // With 32-byte chunks, a count of 70 is read as 32, 32 and 6.
        const int n = qMin(kChunkBytes, count - done);
        const QString reply = ReadChunkReply(page, offset + done, n, how);
        if (reply.isEmpty())
            return false;
        out->append(ResponseData(reply, n));
    }
    return true;
}

bool ReadSerialNumber()
{
    // One lost reply must not cost a backup its serial number, nor let a
    // restore take another radio's file for this one's.
    return GetSerialNumber();
}

bool WriteChunkVerified(int page, int offset, const QByteArray& data, const Asking& how)
{
    return WriteChunkChecked(page, offset, data, how) == WriteCheck::Held;
}

WriteCheck WriteChunkChecked(int page, int offset, const QByteArray& data, const Asking& how)
{
    const QString command = FormatEWCommand(page, offset, int(data.size()), data);
    WriteCheck last = WriteCheck::NotConfirmed;
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        // The radio's answer to a write says nothing about what it stored;
        // only reading the bytes back does.
        exchange(how, command);
        QByteArray back;
        if (!ReadEepromBytes(page, offset, int(data.size()), &back, how))
            last = WriteCheck::NotConfirmed;
        else if (back == data)
            return WriteCheck::Held;
        else
            last = WriteCheck::NotHeld;
    }
    // Only the last attempt counts: NotHeld followed by an unreadable read-back ends as
    // NotConfirmed.
    return last;
}

QString AddressText(int page, int offset)
{
    // Pads with zeros but never truncates: page 7, offset 40 gives "007.040".
    return QStringLiteral("%1.%2")
        .arg(page, 3, 10, QLatin1Char('0'))
        .arg(offset, 3, 10, QLatin1Char('0'));
}

} // namespace SaveRestoreZN7Config

#include "link/EepromCommands.h"

#include "app/core/App.h"
#include "app/core/Globals.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "link/RtfModule.h"

#include <QElapsedTimer>

namespace SaveRestoreZN7Config {

static int checksumOf(int sum) { return (0x100 - (sum & 0xFF)) & 0xFF; }

QString FormatERCommand(int page, int offset, int count)
{
    return QStringLiteral("ER") + RtfModule::Hex2(page) + RtfModule::Hex2(offset)
        + RtfModule::Hex2(count) + RtfModule::Hex2(checksumOf(page + offset + count)) + ';';
}

QString ByteArrayToHex(const QByteArray& data, int count)
{
    QString out;
    out.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        out += RtfModule::Hex2(quint8(data.at(i)));
    return out;
}

QString FormatEWCommand(int page, int offset, int count, const QByteArray& data)
{
    int sum = page + offset + count;
    for (int i = 0; i < count; ++i)
        sum += quint8(data.at(i));
    return QStringLiteral("EW") + RtfModule::Hex2(page) + RtfModule::Hex2(offset)
        + RtfModule::Hex2(count) + ByteArrayToHex(data, count) + RtfModule::Hex2(checksumOf(sum))
        + ';';
}

static int hexPair(const QString& s, int pos, bool* ok)
{
    return s.mid(pos, 2).toInt(ok, 16);
}

bool ParseResponse(int page, int count, int offset, const QString& command, const QString& reply)
{
    if (command.size() != 11)
        return false;
    if (reply.size() < 11)
        return false;
    if (command.left(8).compare(reply.left(8), Qt::CaseInsensitive) != 0)
        return false;
    if (reply.size() != 2 * count + 11)
        return false;
    // Every character between the echo and the ";" must be a hex digit: a
    // reply whose data is not hex is no answer, however its sum comes out.
    const QString body = reply.mid(8, 2 * count + 2);
    for (QChar c : body) {
        if (c.unicode() > 0x7F || !isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return false;
    }
    bool ok = true;
    int sum = page + offset + count + hexPair(reply, reply.size() - 3, &ok);
    for (int i = 0; i < count && ok; ++i)
        sum += hexPair(reply, 8 + 2 * i, &ok);
    return ok && (sum & 0xFF) == 0;
}

QByteArray ResponseData(const QString& reply, int count)
{
    QByteArray out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out.append(char(hexPair(reply, 8 + 2 * i, &ok)));
    }
    return out;
}

QString SendCommandGetResponse(const QString& command)
{
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard)
        return QString();
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Write(command);

    constexpr int kLooks = 21;
    constexpr int kPumpMs = 10;
    constexpr int kMaxWhileArrivingMs = 2000;
    // The radio answers only once the whole command has reached it: a long
    // write at a slow speed spends longer on the wire than the reply wait
    // itself, so the looks start counting after the command's wire time
    // (at the slowest speed when the link speed is unknown, as behind an
    // adapter).
    const int bps = Globals::m_dwBaudRate > 0 ? int(Globals::m_dwBaudRate) : 4800;
    const qint64 wireMs = qint64(command.size()) * 10 * 1000 / bps;
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    int failedLooks = 0;
    int lastSeen = 0;
    while (true) {
        const QByteArray pending = io.LookAhead();
        if (!pending.isEmpty() && pending.endsWith(';'))
            return QString::fromUtf8(io.ReadAll());
        App::DoEvents(kPumpMs);
        if (sinceWrite.elapsed() < wireMs)
            continue;
        if (pending.size() > lastSeen && sinceWrite.elapsed() < kMaxWhileArrivingMs + wireMs) {
            // Still arriving: a long reply at a slow speed, not a silent radio.
            lastSeen = pending.size();
            failedLooks = 0;
            continue;
        }
        if (++failedLooks >= kLooks)
            return QString();
    }
}

bool GetSerialNumber()
{
    // Taken before the number is cleared: a handler turned away while another
    // operation runs must leave the number that operation relies on.
    RadioBusy::Guard guard(QStringLiteral("serial number"));
    if (!guard)
        return false;
    Globals::m_SerialNumber = 0;
    if (Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) != 0)
        return false;
    const QString command = FormatERCommand(0x83, 0xFA, 2);
    const QString reply = SendCommandGetResponse(command);
    if (!ParseResponse(0x83, 2, 0xFA, command, reply))
        return false;
    const QByteArray d = ResponseData(reply, 2);
    Globals::m_SerialNumber = quint8(d.at(0)) * 256 + quint8(d.at(1));
    return true;
}

} // namespace SaveRestoreZN7Config

#include "link/EepromCommands.h"

#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/Exchange.h"
#include "link/RadioBusy.h"
#include "link/FirmwareStatus.h"
#include "link/RtfModule.h"

namespace SaveRestoreZN7Config {

namespace {

int checksumOf(int sum) { return (0x100 - (sum & 0xFF)) & 0xFF; }

} // namespace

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
    const Exchange::Result r = Exchange::Ask(command.toLatin1());
    // What came beside the answer is never taken for it, and never lost
    // unseen either; a setter's refusal met here is told in plain words.
    Exchange::LogOthers(r);
    if (r.setterRefused())
        Globals::SetStatusText(r.refusalText());
    return QString::fromLatin1(r.answer);
}

bool GetSerialNumber()
{
    // Taken before the number is cleared: a handler turned away while another
    // operation runs must leave the number that operation relies on.
    RadioBusy::Guard guard(QStringLiteral("serial number"));
    if (!guard)
        return false;
    Globals::m_SerialNumber = 0;
    Globals::m_SerialNumberRead = false;
    if (!RadioState::isMain())
        return false;
    const QString command = FormatERCommand(kSerialPage, kSerialOffset, 2);
    // The numbers the replies that checked out gave: one is taken once a
    // second reply gives it again.
    QList<int> read;
    for (int attempt = 0; attempt < kSerialTries; ++attempt) {
        const QString reply = SendCommandGetResponse(command);
        if (ParseResponse(kSerialPage, 2, kSerialOffset, command, reply)) {
            const QByteArray d = ResponseData(reply, 2);
            const int number = quint8(d.at(0)) * 256 + quint8(d.at(1));
            if (read.contains(number)) {
                Globals::m_SerialNumber = number;
                Globals::m_SerialNumberRead = true;
                return true;
            }
            read << number;
            continue;
        }
        if (!DataIO::instance().IsOpen())
            break; // nothing can reach the radio: asking again only waits
    }
    return false;
}

} // namespace SaveRestoreZN7Config

#include "link/EepromCommands.h"

#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "link/FirmwareStatus.h"
#include "link/RtfModule.h"

namespace SaveRestoreZN7Config {

namespace {

int checksumOf(int sum) { return (0x100 - (sum & 0xFF)) & 0xFF; }

// How often the command-and-reply looks for the reply.
constexpr int kLookMs = 10;
// The longest reply the radio sends (an "ER" of 255 bytes): anything longer
// that has not ended is no reply, however long one waits for its ";".
constexpr int kLongestReply = 2 * 255 + 11;
// A reply's bytes follow one another on the wire: a pause this long ends
// one that is coming in late.
constexpr int kLateReplyGapMs = 20;

// The command-and-reply's rule for a reply that does not end: the radio is
// silent once nothing new has come for kSilenceMs after the command's wire
// time; bytes that keep coming extend the wait (a long reply at a slow
// speed), though only within kMaxWhileArrivingMs of the wire time.
class ReplyWatch {
public:
    explicit ReplyWatch(qint64 wireMs) : m_wireMs(wireMs) { m_sinceWrite.start(); }

    // The time on the watch; taken before the link is looked at, so that
    // what came by then is counted however late the look runs.
    qint64 now() const { return m_sinceWrite.elapsed(); }
    // True once the radio counts as silent at now; seen: the bytes pending
    // as looked at after now was taken.
    bool givesUp(qsizetype seen, qint64 now) const
    {
        if (now < m_wireMs)
            return false;
        if (seen > m_seen && now < m_wireMs + kMaxWhileArrivingMs) {
            m_seen = seen; // still arriving: a long reply, not a silent radio
            m_quietFrom = now;
        }
        return now - qMax(m_quietFrom, m_wireMs) >= kSilenceMs;
    }
    // The longest the rule can keep a wait going.
    int boundMs() const { return int(m_wireMs + kMaxWhileArrivingMs + kSilenceMs); }

private:
    static constexpr qint64 kSilenceMs = 210; // 21 looks
    static constexpr qint64 kMaxWhileArrivingMs = 2000;
    LinkClock m_sinceWrite;
    qint64 m_wireMs;
    mutable qsizetype m_seen = 0;
    mutable qint64 m_quietFrom = 0;
};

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
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard)
        return QString();
    DataIO& io = DataIO::instance();
    const int bps = Globals::m_dwBaudRate > 0 ? int(Globals::m_dwBaudRate) : 4800;
    // A late reply to an earlier exchange may still be coming in: it is let
    // end (at its ";", or once nothing more comes) before the flush, or its
    // rest would arrive after the flush and be taken for this reply.
    if (io.BytesAvailable() > 0) {
        LinkClock quiet;
        quiet.start();
        qsizetype seen = -1;
        io.Await([&] {
            bool quietLong = quiet.elapsed() >= kLateReplyGapMs; // before the look
            const QByteArray pending = io.LookAhead();
            if (pending.size() != seen) {
                seen = pending.size();
                quiet.restart();
                quietLong = false;
            }
            return pending.endsWith(';') || pending.size() > kLongestReply || quietLong;
        }, kLongestReply * 10 * 1000 / bps + kLateReplyGapMs, Wait::RunEvents, kLookMs);
    }
    io.Flush();
    io.Write(command);

    // The radio answers only once the whole command has reached it: a long
    // write at a slow speed spends longer on the wire than the reply wait
    // itself, so the silence is counted from the command's wire time on (at
    // the slowest speed when the link speed is unknown, as behind an
    // adapter).
    const ReplyWatch watch(qint64(command.size()) * 10 * 1000 / bps);
    bool whole = false;
    bool tooLong = false;
    // Every reply carries its one ";" at its end (an "ER" reply's data are
    // hex digits): pending input that ends with ";" is a whole reply. One
    // that never ends is given up by its length or by the silence rule.
    io.Await([&] {
        const qint64 now = watch.now();
        const QByteArray pending = io.LookAhead();
        whole = pending.endsWith(';') && pending.size() <= kLongestReply;
        tooLong = pending.size() > kLongestReply;
        return whole || tooLong || watch.givesUp(pending.size(), now);
    }, watch.boundMs(), Wait::RunEvents, kLookMs);
    if (tooLong)
        io.Flush();
    return whole ? QString::fromUtf8(io.ReadAll()) : QString();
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
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const QString reply = SendCommandGetResponse(command);
        if (ParseResponse(kSerialPage, 2, kSerialOffset, command, reply)) {
            const QByteArray d = ResponseData(reply, 2);
            Globals::m_SerialNumber = quint8(d.at(0)) * 256 + quint8(d.at(1));
            Globals::m_SerialNumberRead = true;
            return true;
        }
        if (!DataIO::instance().IsOpen())
            break; // nothing can reach the radio: asking again only waits
    }
    return false;
}

} // namespace SaveRestoreZN7Config

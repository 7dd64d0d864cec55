#include "sim/Radio.h"

#include "sim/Port.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace zn7sim {

namespace {
// A command the radio never ends (no ";") is dropped once it grows past this.
constexpr int kMaxCommand = 1024;
const QByteArray kUnknown = "?;";

// Value of a run of hex digits (either case), or -1 when any is not hex.
int hexValue(const QByteArray& digits)
{
    bool ok = false;
    const int v = digits.toInt(&ok, 16);
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return -1;
    return ok ? v : -1;
}
}

QByteArray hexPair(int byte)
{
    return QByteArray::number(byte & 0xFF, 16).toUpper().rightJustified(2, '0');
}

quint8 checksumOf(const QByteArray& bytes)
{
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<quint8>(c);
    return static_cast<quint8>(0x100 - (sum & 0xFF));
}

Radio::Radio(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<zn7sim::LogEntry>();
    m_clock.start();
    m_d.eeprom[0x83FA] = char(0x12); // serial number 4660 until told otherwise
    m_d.eeprom[0x83FB] = char(0x34);
}

Radio::~Radio()
{
    // Ports detach themselves, which needs the lock and list still alive.
    const QObjectList kids = children();
    for (QObject* k : kids) delete k;
}

void Radio::attach(Port* p)
{
    QMutexLocker l(&m_lock);
    m_ports << p;
}

void Radio::detach(Port* p)
{
    QMutexLocker l(&m_lock);
    m_ports.removeAll(p);
}

// ---------------------------------------------------------------- receiving

void Radio::receive(Port* from, const QByteArray& bytes)
{
    QMutexLocker l(&m_lock);
    for (char c : bytes) {
        switch (m_d.mode) {
        case Mode::Main:
        case Mode::Silent: receiveMain(from, c); break;
        case Mode::Boot: receiveBoot(from, c); break;
        }
    }
}

void Radio::noise(Port* from, const QByteArray& bytes, int lineSpeed)
{
    QMutexLocker l(&m_lock);
    record(from, bytes, false, lineSpeed);
}

void Radio::record(Port* from, const QByteArray& bytes, bool heard, int lineSpeed)
{
    LogEntry e;
    e.elapsedMs = m_clock.elapsed();
    e.epochMs = QDateTime::currentMSecsSinceEpoch();
    e.speed = m_d.speed;
    e.lineSpeed = lineSpeed;
    e.bytes = bytes;
    e.heard = heard;
    e.route = from ? from->route() : QString();
    m_log << e;
    emit logged(e);
}

void Radio::receiveMain(Port* from, char c)
{
    // Line ends and blanks between commands are not part of any command.
    if (m_pending.isEmpty() && (c == '\r' || c == '\n' || c == ' '))
        return;
    m_pending += c;
    if (c == ';') {
        const QByteArray cmd = m_pending;
        m_pending.clear();
        command(from, cmd);
    } else if (m_pending.size() > kMaxCommand) {
        record(from, m_pending, true, from ? from->lineSpeed() : 0);
        m_pending.clear();
    }
}

void Radio::receiveBoot(Port* from, char c)
{
    // The boot loader's idle state echoes each probe "." and answers the
    // handshake "D"; it also answers the identification query with its name.
    if (m_pending.isEmpty() && (c == '.' || c == 'D')) {
        record(from, QByteArray(1, c), true, from ? from->lineSpeed() : 0);
        reply(from, QByteArray(1, c), QByteArray(1, c));
        return;
    }
    if (m_pending.isEmpty() && (c == '\r' || c == '\n' || c == ' '))
        return;
    m_pending += c;
    if (c == ';') {
        const QByteArray cmd = m_pending;
        m_pending.clear();
        command(from, cmd);
    } else if (m_pending.size() > kMaxCommand) {
        record(from, m_pending, true, from ? from->lineSpeed() : 0);
        m_pending.clear();
    }
}

void Radio::command(Port* from, const QByteArray& cmd)
{
    record(from, cmd, true, from ? from->lineSpeed() : 0);
    const int speedBefore = m_d.speed;
    switch (m_d.mode) {
    case Mode::Silent: return;
    case Mode::Main: reply(from, cmd, answerMain(cmd)); break;
    case Mode::Boot: reply(from, cmd, answerBoot(cmd)); break;
    }
    Q_UNUSED(speedBefore);
}

QByteArray Radio::answerBoot(const QByteArray& cmd)
{
    if (cmd == ";") return ";";
    if (cmd == "I;") return "IZN7 BOOT;";
    return kUnknown;
}

QByteArray Radio::answerMain(const QByteArray& cmd)
{
    if (cmd == ";")
        return ";";
    if (cmd == "RVM;" || cmd == "RVD;") {
        const int r = cmd == "RVM;" ? m_d.mcuRevision : m_d.dspRevision;
        return cmd.left(3)
               + QByteArray::number(r / 100 % 100).rightJustified(2, '0') + '.'
               + QByteArray::number(r % 100).rightJustified(2, '0') + ';';
    }
    if (cmd == "OM;")
        return "OM" + m_d.options.leftJustified(12, '-', true) + m_d.model + ';';
    if (cmd.startsWith("ER"))
        return readEeprom(cmd);
    if (cmd.startsWith("EW"))
        return writeEepromCommand(cmd);
    if (cmd.size() == 4 && cmd.startsWith("BR") && cmd[2] >= '0' && cmd[2] <= '3') {
        // The radio switches after the command and says nothing: the program
        // follows on its own once it has given the command time to arrive.
        m_d.speed = kSpeeds[cmd[2] - '0'];
        return {};
    }
    return kUnknown;
}

// "ERppoocc" + checksum + ";": answered with the same eight characters, the
// bytes, and a checksum over page, offset, count and bytes. A command whose
// form or checksum is wrong is refused with "?;" and reads nothing.
QByteArray Radio::readEeprom(const QByteArray& cmd) const
{
    if (cmd.size() != 11) return kUnknown;
    const int page = hexValue(cmd.mid(2, 2)), offset = hexValue(cmd.mid(4, 2)),
              count = hexValue(cmd.mid(6, 2)), sum = hexValue(cmd.mid(8, 2));
    if (page < 0 || offset < 0 || count < 0 || sum < 0) return kUnknown;
    if (((page + offset + count + sum) & 0xFF) != 0) return kUnknown;
    QByteArray body;
    body += char(page);
    body += char(offset);
    body += char(count);
    QByteArray out = "ER" + hexPair(page) + hexPair(offset) + hexPair(count);
    const int base = page * 256 + offset;
    for (int i = 0; i < count; ++i) {
        const char b = m_d.eeprom.at((base + i) & 0xFFFF);
        body += b;
        out += hexPair(static_cast<quint8>(b));
    }
    return out + hexPair(checksumOf(body)) + ';';
}

// "EWppoocc" + data + checksum + ";": written only when the length fits the
// count and the checksum holds; the radio acknowledges with "EWppoocc;".
QByteArray Radio::writeEepromCommand(const QByteArray& cmd)
{
    if (cmd.size() < 11) return kUnknown;
    const int page = hexValue(cmd.mid(2, 2)), offset = hexValue(cmd.mid(4, 2)),
              count = hexValue(cmd.mid(6, 2));
    if (page < 0 || offset < 0 || count < 0) return kUnknown;
    if (cmd.size() != 2 * count + 11) return kUnknown;
    int sum = page + offset + count;
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        const int b = hexValue(cmd.mid(8 + 2 * i, 2));
        if (b < 0) return kUnknown;
        data += char(b);
        sum += b;
    }
    const int check = hexValue(cmd.mid(8 + 2 * count, 2));
    if (check < 0 || ((sum + check) & 0xFF) != 0) return kUnknown;
    const int base = page * 256 + offset;
    for (int i = 0; i < count; ++i)
        m_d.eeprom[(base + i) & 0xFFFF] = data.at(i);
    return cmd.left(8).toUpper() + ';';
}

// ---------------------------------------------------------------- replying

void Radio::reply(Port* to, const QByteArray& cmd, QByteArray answer)
{
    if (!to || answer.isEmpty()) return;
    int delay = 0;
    QList<int> cuts;
    int pieceDelay = 0;
    const QString text = QString::fromLatin1(cmd);
    for (FaultRule& r : m_faults) {
        if (r.times == 0) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(text).hasMatch())
            continue;
        if (r.times > 0) --r.times;
        switch (r.kind) {
        case FaultRule::Drop: return;
        case FaultRule::Delay: delay += r.delayMs; break;
        case FaultRule::Refuse: answer = kUnknown; break;
        case FaultRule::Replace: answer = r.data; break;
        case FaultRule::Stale: answer.prepend(r.data); break;
        case FaultRule::CorruptChecksum:
            if (answer.startsWith("ER") && answer.size() >= 11) {
                const int at = answer.size() - 3;
                const int bad = (hexValue(answer.mid(at, 2)) + 1) & 0xFF;
                answer.replace(at, 2, hexPair(bad));
            }
            break;
        case FaultRule::Garble:
            if (!answer.isEmpty()) answer[answer.size() / 2] = char(~answer[answer.size() / 2]);
            break;
        case FaultRule::Split:
            cuts = r.splitAt.isEmpty() ? QList<int>{int(answer.size() / 2)} : r.splitAt;
            pieceDelay = r.delayMs;
            break;
        }
    }
    int from = 0;
    bool first = true;
    std::sort(cuts.begin(), cuts.end());
    for (int cut : cuts) {
        if (cut <= from || cut >= answer.size()) continue;
        to->enqueue(answer.mid(from, cut - from), first ? delay : pieceDelay);
        first = false;
        from = cut;
    }
    to->enqueue(answer.mid(from), first ? delay : pieceDelay);
}

// ---------------------------------------------------------------- accessors

RadioData Radio::data() const { QMutexLocker l(&m_lock); return m_d; }
void Radio::setData(const RadioData& d)
{
    QMutexLocker l(&m_lock);
    m_d = d;
    m_d.eeprom = d.eeprom.leftJustified(65536, char(0xFF), true);
    m_pending.clear();
}
Mode Radio::mode() const { QMutexLocker l(&m_lock); return m_d.mode; }
void Radio::setMode(Mode m) { QMutexLocker l(&m_lock); m_d.mode = m; m_pending.clear(); }
int Radio::speed() const { QMutexLocker l(&m_lock); return m_d.speed; }
void Radio::setSpeed(int bps) { QMutexLocker l(&m_lock); m_d.speed = bps; }
bool Radio::pacing() const { QMutexLocker l(&m_lock); return m_pacing; }
void Radio::setPacing(bool on) { QMutexLocker l(&m_lock); m_pacing = on; }
int Radio::mcuRevision() const { QMutexLocker l(&m_lock); return m_d.mcuRevision; }
void Radio::setMcuRevision(int r) { QMutexLocker l(&m_lock); m_d.mcuRevision = r; }
int Radio::dspRevision() const { QMutexLocker l(&m_lock); return m_d.dspRevision; }
void Radio::setDspRevision(int r) { QMutexLocker l(&m_lock); m_d.dspRevision = r; }
QByteArray Radio::optionModules() const { QMutexLocker l(&m_lock); return m_d.options; }
void Radio::setOptionModules(const QByteArray& o)
{
    QMutexLocker l(&m_lock);
    m_d.options = o.leftJustified(12, '-', true);
}
char Radio::model() const { QMutexLocker l(&m_lock); return m_d.model; }
void Radio::setModel(char c) { QMutexLocker l(&m_lock); m_d.model = c; }
quint16 Radio::serialNumber() const
{
    QMutexLocker l(&m_lock);
    return quint16(quint8(m_d.eeprom.at(0x83FA)) << 8 | quint8(m_d.eeprom.at(0x83FB)));
}
void Radio::setSerialNumber(quint16 n)
{
    QMutexLocker l(&m_lock);
    m_d.eeprom[0x83FA] = char(n >> 8);
    m_d.eeprom[0x83FB] = char(n & 0xFF);
}
QByteArray Radio::eeprom() const { QMutexLocker l(&m_lock); return m_d.eeprom; }
void Radio::setEeprom(const QByteArray& image)
{
    QMutexLocker l(&m_lock);
    m_d.eeprom = image.leftJustified(65536, char(0xFF), true);
}
QByteArray Radio::eepromRange(int page, int offset, int count) const
{
    QMutexLocker l(&m_lock);
    QByteArray out;
    const int base = (page & 0xFF) * 256 + (offset & 0xFF);
    for (int i = 0; i < count; ++i) out += m_d.eeprom.at((base + i) & 0xFFFF);
    return out;
}
void Radio::writeEeprom(int page, int offset, const QByteArray& bytes)
{
    QMutexLocker l(&m_lock);
    const int base = (page & 0xFF) * 256 + (offset & 0xFF);
    for (int i = 0; i < bytes.size(); ++i) m_d.eeprom[(base + i) & 0xFFFF] = bytes.at(i);
}
QList<LogEntry> Radio::log() const { QMutexLocker l(&m_lock); return m_log; }
void Radio::clearLog() { QMutexLocker l(&m_lock); m_log.clear(); }
QList<FaultRule> Radio::faults() const { QMutexLocker l(&m_lock); return m_faults; }
void Radio::addFault(const FaultRule& r) { QMutexLocker l(&m_lock); m_faults << r; }
void Radio::clearFaults() { QMutexLocker l(&m_lock); m_faults.clear(); }

} // namespace zn7sim

#include "sim/Radio.h"

#include "sim/Port.h"

#include <QDateTime>
#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <array>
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
    m_merged.remove(p);
}

// ---------------------------------------------------------------- receiving

void Radio::receive(Port* from, const QByteArray& bytes)
{
    receive(from, bytes.constData(), int(bytes.size()));
}

void Radio::receive(Port* from, const char* data, int size)
{
    QMutexLocker l(&m_lock);
    // Counted once the bytes have been acted on, so a test that sees the
    // count move knows every answer to them is already on its way.
    struct Count {
        quint64& n; qint64 add;
        ~Count() { n += quint64(add); }
    } count{m_rxBytes, size};
    if (deaf()) {
        // Restarting: the UART is not listening yet (the power may still
        // be switched off again).
        for (int i = 0; i < size; ++i) {
            WireBytes ignored(data[i]);
            if (wireIn(ignored)) powerCycle();
        }
        record(from, QByteArray(data, size), false);
        return;
    }
    for (int i = 0; i < size; ++i) {
        WireBytes arrived(data[i]);
        if (wireIn(arrived)) {
            // Switched off as this byte came: it and the rest of this read
            // reach a radio that is restarting.
            powerCycle();
            record(from, QByteArray(data + i, size - i), false);
            m_wireBytesIn += size - i - 1;
            return;
        }
        for (int k = 0; k < arrived.n; ++k) {
            if (deaf()) return; // a reset begun by this very read
            receiveByte(from, arrived.c[k]);
        }
    }
}

void Radio::receiveByte(Port* from, char c)
{
    switch (m_d.mode) {
    case Mode::Main:
        if (m_dspExpect > 0) receiveDspByte(from, c);
        else receiveMain(from, c);
        break;
    case Mode::Silent: receiveMain(from, c); break;
    case Mode::Boot:
        if (m_bootLoading) receiveBlockByte(from, c);
        else receiveBoot(from, c);
        break;
    }
}

// The wire faults on the next byte the radio hears (in bytes, one byte):
// it may come out lost, doubled or with a bit turned. True when the power
// goes off as it arrives.
bool Radio::wireIn(WireBytes& bytes)
{
    const qint64 n = m_wireBytesIn++;
    if (m_wireWatcher) {
        WireEvent e;
        e.index = n;
        e.byte = bytes.c[0];
        e.timeNs = elapsedNs();
        m_wireWatcher(e);
    }
    for (FaultRule& r : m_faults) {
        if (r.times == 0 || n - r.bytesBefore != r.offset) continue;
        if (r.kind == FaultRule::PowerCycle) {
            if (r.times > 0) --r.times;
            return true;
        }
        if (!r.toRadio || bytes.n == 0 || bytes.n == WireBytes::kMost) continue;
        switch (r.kind) {
        case FaultRule::LoseByte: bytes.n = 0; break;
        case FaultRule::DoubleByte: bytes.c[bytes.n++] = bytes.c[0]; break;
        case FaultRule::FlipBit: bytes.c[0] = char(bytes.c[0] ^ (1 << (r.bit & 7))); break;
        case FaultRule::InsertByte:
            if (r.data.isEmpty()) continue;
            for (int k = bytes.n; k > 0; --k) bytes.c[k] = bytes.c[k - 1];
            bytes.c[0] = r.data.at(0);
            ++bytes.n;
            break;
        default: continue;
        }
        if (r.times > 0) --r.times;
    }
    return false;
}

// The wire faults on the bytes of answer number answerIndex.
void Radio::wireOut(qint64 answerIndex, QByteArray& answer)
{
    for (FaultRule& r : m_faults) {
        if (r.times == 0 || r.toRadio || r.answer < 0 || answer.isEmpty()) continue;
        if (r.kind != FaultRule::LoseByte && r.kind != FaultRule::DoubleByte
            && r.kind != FaultRule::FlipBit && r.kind != FaultRule::InsertByte)
            continue;
        if (answerIndex - r.answersBefore != r.answer) continue;
        if (r.kind == FaultRule::InsertByte) {
            // Anywhere from in front of the answer to behind its last byte.
            if (r.data.isEmpty()) continue;
            if (r.times > 0) --r.times;
            answer.insert(int(std::max(0, r.offset) % (answer.size() + 1)), r.data.at(0));
            continue;
        }
        const int at = int(std::max(0, r.offset) % answer.size());
        if (r.times > 0) --r.times;
        if (r.kind == FaultRule::LoseByte) answer.remove(at, 1);
        else if (r.kind == FaultRule::DoubleByte) answer.insert(at, answer.at(at));
        else answer[at] = char(answer.at(at) ^ (1 << (r.bit & 7)));
    }
}

// The power switch as a fault: unlike the panel's switch a person uses
// between operations, it cuts off what the radio was about to send, and a
// DSP load it was taking ends unfinished.
void Radio::powerCycle()
{
    for (Port* p : m_ports) p->discardPending();
    m_merged.clear();
    m_dspErased = false;
    startReset(m_d.mode);
}

void Radio::noise(Port* from, const QByteArray& bytes, int lineSpeed)
{
    QMutexLocker l(&m_lock);
    record(from, bytes, false, lineSpeed);
    m_rxBytes += quint64(bytes.size());
}

void Radio::record(Port* from, const QByteArray& bytes, bool heard, int lineSpeed)
{
    ++m_unitsTaken;
    LogEntry e;
    e.elapsedMs = elapsedMs();
    e.epochMs = QDateTime::currentMSecsSinceEpoch();
    e.speed = m_d.speed;
    e.lineSpeed = lineSpeed >= 0 ? lineSpeed : (from ? from->lineSpeed() : 0);
    e.bytes = bytes;
    e.heard = heard;
    e.route = from ? from->route() : QString();
    m_log << e;
    emit logged(e);
}

bool Radio::resetting() const
{
    QMutexLocker l(&m_lock);
    return deaf();
}

bool Radio::deaf() const
{
    return m_resetUntil >= 0 && elapsedMs() < m_resetUntil;
}

// The radio restarts: deaf for m_resetMs, then running `after` with volatile
// modes back at their power-on values.
void Radio::startReset(Mode after)
{
    m_resetUntil = elapsedMs() + m_resetMs;
    m_d.mode = after;
    m_d.autoInfo = m_d.commandSet = m_d.textToTerminal = '0';
    m_pending.clear();
    m_bootLoading = false;
    m_block.clear();
    m_blockRx = 0;
    m_dspExpect = -1;
    m_rxFaults.clear();
    stopTransmitting("reset");
}

// A restart or the boot loader ends any transmission and leaves the menu.
void Radio::stopTransmitting(const QByteArray& cause)
{
    const qint64 now = elapsedNs();
    noteUnits(cause, now);
    m_term.abort(now, m_tx, cause);
    m_tx.stop(now / 1000000, cause);
    m_tx.leaveMenu();
    m_rclock.leaveMenu();
}

void Radio::catchUp()
{
    QMutexLocker l(&m_lock);
    m_term.advance(m_d.terminal, elapsedNs(), m_tx);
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
        // A DSP frame header: its data bytes follow, whatever they are.
        if (m_d.mode == Mode::Main && cmd.size() == 9 && cmd.startsWith("LDF2")
            && hexValue(cmd.mid(4, 2)) >= 0 && hexValue(cmd.mid(6, 2)) >= 0) {
            // A header lost on the way: whatever follows it is taken as
            // commands, as by a radio that never heard it.
            if (ignored(cmd)) {
                record(from, cmd, false);
                return;
            }
            m_dspHeader = cmd;
            m_dspExpect = hexValue(cmd.mid(4, 2));
            m_dspSum = hexValue(cmd.mid(6, 2));
            m_dspData.clear();
            m_blockRx = 0;
            if (m_dspExpect == 0) dspFrame(from);
            return;
        }
        command(from, cmd);
    } else if (m_pending.size() > kMaxCommand) {
        record(from, m_pending, true);
        m_pending.clear();
    }
}

void Radio::receiveBoot(Port* from, char c)
{
    // The boot loader's idle state echoes each probe "." and answers the
    // handshake "D" by starting the block load; it also answers the
    // identification query with its name.
    if (c == '.') {
        m_pending.clear();
        record(from, ".", true);
        reply(from, ".", ".");
        return;
    }
    if (c == 'D' && m_pending.isEmpty()) {
        record(from, "D", true);
        m_bootLoading = true;
        m_block.clear();
        m_blockRx = 0;
        m_mcuBlocks = 0;
        m_mcuBlockStarts.clear();
        m_mcuValid = false;
        reply(from, "D", "D");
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
        record(from, m_pending, true);
        m_pending.clear();
    }
}

// Picks the receive faults for the block or frame whose first byte has come.
void Radio::beginTransmission(int block, const QString& unit)
{
    m_rxFaults.clear();
    for (FaultRule& r : m_faults) {
        if (r.kind != FaultRule::DropBytes && r.kind != FaultRule::CorruptBytes) continue;
        if (r.times == 0 || (r.block >= 0 && r.block != block)) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(unit).hasMatch()) continue;
        if (r.times > 0) --r.times;
        m_rxFaults << RxFault{r.kind, r.offset, std::max(1, r.count)};
    }
}

// After acknowledging `block`: true when a rule says the radio dies now.
bool Radio::rejects(int block, const QString& unit)
{
    for (FaultRule& r : m_faults) {
        if (r.kind != FaultRule::Reject || r.times == 0) continue;
        if (r.block >= 0 && r.block != block) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(unit).hasMatch()) continue;
        if (r.times > 0) --r.times;
        return true;
    }
    return false;
}

bool Radio::silenceAfter(int block, const QString& unit)
{
    for (FaultRule& r : m_faults) {
        if (r.kind != FaultRule::SilentAfter || r.times == 0) continue;
        if (r.block >= 0 && r.block != block) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(unit).hasMatch()) continue;
        if (r.times > 0) --r.times;
        m_d.mode = Mode::Silent;
        m_bootLoading = false;
        m_dspExpect = -1;
        return true;
    }
    return false;
}

// The boot loader takes every byte as part of a 132-byte block; a block that
// lost bytes on the way is completed by whatever follows (the program's
// fillers), fails its checksum and is answered "?", which puts both ends back
// on a block boundary.
// The byte-level fault rules of the block being received: false when the
// byte at pos is lost on the way, else c as the radio hears it.
bool Radio::applyRxFaults(int pos, char& c) const
{
    for (const RxFault& f : m_rxFaults) {
        if (pos < f.offset || pos >= f.offset + f.count) continue;
        if (f.kind == FaultRule::DropBytes) return false;
        c = char(~c);
    }
    return true;
}

void Radio::receiveBlockByte(Port* from, char c)
{
    if (m_blockRx == 0) beginTransmission(m_mcuBlocks, QStringLiteral("MCU block"));
    if (!applyRxFaults(m_blockRx++, c)) return;
    m_block += c;
    if (m_block.size() == kMcuBlockSize) mcuBlock(from);
}

void Radio::mcuBlock(Port* from)
{
    const QByteArray b = m_block;
    m_block.clear();
    m_blockRx = 0;
    m_rxFaults.clear();
    record(from, b, true);
    const int index = m_mcuBlocks;
    const auto u = [&](int i) { return int(static_cast<quint8>(b.at(i))); };
    if (checksumOf(b) != 0 || u(130) > 2) {
        reply(from, "MCU block", "?", index);
        return;
    }
    const bool final = u(130) == 2;
    const int address = u(128) | u(129) << 8 | (final ? 0 : u(130) << 16);
    if (address + 128 > kMcuMemorySize || rejects(index, QStringLiteral("MCU block"))) {
        reply(from, "MCU block", "?", index);
        return;
    }
    for (int i = 0; i < m_mcuWrites.size(); ++i) {
        if (m_mcuWrites[i].first == address) {
            m_mcuWrites.removeAt(i);
            break;
        }
    }
    m_mcuWrites.append(qMakePair(address, b.left(128)));
    if (!m_mcuBlockStarts.contains(address)) {
        m_mcuBlockStarts << address;
        if (!final) ++m_mcuBlocks;
    }
    if (!final) {
        reply(from, "MCU block", "A", index);
        silenceAfter(index, QStringLiteral("MCU block"));
        return;
    }
    // The final block (the first block again, carrying the image's checksum
    // word): the image is good when all its big-endian words sum to 0.
    quint32 sum = 0;
    for (int start : m_mcuBlockStarts)
        for (int j = 0; j < 128; j += 2)
            sum += quint32(mcuByte(start + j)) << 8 | mcuByte(start + j + 1);
    m_mcuValid = (sum & 0xFFFF) == 0;
    reply(from, "MCU block", "B", index);
    if (silenceAfter(index, QStringLiteral("MCU block"))) return;
    const int speedBefore = m_speedBeforeBoot;
    // A bad image leaves the radio in its boot loader after the restart.
    startReset(m_mcuValid ? Mode::Main : Mode::Boot);
    if (m_mcuValid) {
        if (m_revisionAfterMcu >= 0) m_d.mcuRevision = m_revisionAfterMcu;
        if (isRadioSpeed(speedBefore)) m_d.speed = speedBefore;
    }
}

void Radio::receiveDspByte(Port* from, char c)
{
    if (m_blockRx == 0) beginTransmission(m_dspFrames, QString::fromLatin1(m_dspHeader));
    if (!applyRxFaults(m_blockRx++, c)) return;
    m_dspData += c;
    if (m_dspData.size() == m_dspExpect) dspFrame(from);
}

// "LDF2" + count + plain 8-bit sum + ";" + data: stored in turn after the
// erase and acknowledged "A"; a frame whose sum is wrong (or that comes with
// no erase before it) is answered "?" and stored nowhere. The empty frame
// ends the load: acknowledged, then the radio restarts.
void Radio::dspFrame(Port* from)
{
    const QByteArray header = m_dspHeader, data = m_dspData;
    m_dspExpect = -1;
    m_dspData.clear();
    m_blockRx = 0;
    m_rxFaults.clear();
    record(from, header + data, true);
    const QString unit = QString::fromLatin1(header);
    const int index = m_dspFrames;
    int sum = 0;
    for (char c : data) sum += static_cast<quint8>(c);
    if ((sum & 0xFF) != m_dspSum || rejects(index, unit)) {
        reply(from, header, "?", index);
        return;
    }
    if (data.isEmpty()) {
        reply(from, header, "A", index);
        if (silenceAfter(index, unit)) return;
        // An end command with no load begun since (one sent again after the
        // restart) closes nothing and leaves the last load closed.
        const bool loaded = m_dspErased;
        m_dspEnded = m_dspEnded || loaded;
        m_dspErased = false;
        startReset(Mode::Main);
        if (loaded && m_revisionAfterDsp >= 0) m_d.dspRevision = m_revisionAfterDsp;
        return;
    }
    if (!m_dspErased) {
        reply(from, header, "?", index);
        return;
    }
    m_dspFlash += data;
    ++m_dspFrames;
    reply(from, header, "A", index);
    silenceAfter(index, unit);
}

void Radio::command(Port* from, const QByteArray& cmd)
{
    if (m_d.mode != Mode::Silent && ignored(cmd)) {
        record(from, cmd, false); // lost on the way: the radio never acts on it
        return;
    }
    record(from, cmd, true);
    switch (m_d.mode) {
    case Mode::Silent: return;
    case Mode::Main: reply(from, cmd, answerMain(from, cmd)); break;
    case Mode::Boot: reply(from, cmd, answerBoot(cmd)); break;
    }
}

QByteArray Radio::answerBoot(const QByteArray& cmd)
{
    if (cmd == ";") return ";";
    if (cmd == "I;") return "IZN7 BOOT;";
    return kUnknown;
}

namespace {
// "XXc;" with one mode character c of the given kind.
bool isModeSet(const QByteArray& cmd, const char* letters, bool alnum)
{
    if (cmd.size() != 4 || !cmd.startsWith(letters) || !cmd.endsWith(';')) return false;
    const auto c = static_cast<unsigned char>(cmd.at(2));
    return alnum ? std::isalnum(c) != 0 : std::isdigit(c) != 0;
}
}

QByteArray Radio::answerMain(Port* from, const QByteArray& cmd)
{
    Q_UNUSED(from);
    if (cmd == ";")
        return m_loneSemicolon == LoneSemicolon::Echo ? QByteArray(";") : kUnknown;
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
    // Mode queries answer; mode settings are silent.
    if (cmd == "AI;") return QByteArray("AI") + m_d.autoInfo + ';';
    if (cmd == "Q9;") return QByteArray("Q9") + m_d.commandSet + ';';
    if (cmd == "TT;") return QByteArray("TT") + m_d.textToTerminal + ';';
    if (isModeSet(cmd, "AI", false)) { m_d.autoInfo = cmd.at(2); return {}; }
    if (isModeSet(cmd, "Q9", true)) { m_d.commandSet = cmd.at(2); return {}; }
    if (isModeSet(cmd, "TT", false)) { m_d.textToTerminal = cmd.at(2); return {}; }
    if (cmd == "q9h;") {
        // Leaves the hidden command mode.
        if (m_d.commandSet == 'H') m_d.commandSet = '0';
        return {};
    }
    if (cmd == "LDD20000;") {
        startReset(Mode::Main);
        return {};
    }
    if (cmd == "LDM;") {
        // Into the MCU boot loader, which runs at 38400 bit/s.
        m_speedBeforeBoot = m_d.speed;
        m_d.mode = Mode::Boot;
        m_d.speed = 38400;
        m_bootLoading = false;
        m_block.clear();
        m_blockRx = 0;
        stopTransmitting("reset");
        return {};
    }
    if (cmd == "LDF2;") {
        // Erases the DSP flash; the frames that follow fill it from the start.
        m_dspFlash.clear();
        m_dspFrames = 0;
        m_dspErased = true;
        m_dspEnded = false;
        return {};
    }
    if (auto a = answerUnits(cmd)) return *a;
    return kUnknown;
}

// The panel, transmitter, data terminal, clock and EEPROM byte commands.
std::optional<QByteArray> Radio::answerUnits(const QByteArray& cmd)
{
    const qint64 nowNs = elapsedNs(), nowMs = nowNs / 1000000;
    m_term.advance(m_d.terminal, nowNs, m_tx);
    if (cmd == "RX;") m_term.abort(nowNs, m_tx, cmd); // then TUNE goes off below
    // The command-set query in lower case, as the clock window sends it.
    if (cmd == "q9;") return QByteArray("Q9") + m_d.commandSet + ';';
    std::optional<QByteArray> a = m_term.command(cmd, m_d.terminal, nowNs, m_tx);
    if (!a) a = m_rclock.command(cmd, m_tx.menuEntry() == kTimeMenuEntry, nowMs);
    if (!a) a = m_tx.command(cmd, m_d.settings, nowMs, m_rclock);
    if (!a) a = byteCommand(cmd);
    if (m_tx.menuEntry() != kTimeMenuEntry) m_rclock.leaveMenu();
    // A command none of the units takes changes none of them.
    if (a || cmd == "RX;") noteUnits(cmd, nowNs);
    return a;
}

namespace {
// "ddd" at `from`, 0-255, or -1.
int decimalByte(const QByteArray& cmd, int from)
{
    int v = 0;
    for (int i = from; i < from + 3; ++i) {
        if (i >= cmd.size() || !std::isdigit(static_cast<unsigned char>(cmd.at(i)))) return -1;
        v = v * 10 + (cmd.at(i) - '0');
    }
    return v <= 255 ? v : -1;
}
QByteArray decimal3(int v) { return QByteArray::number(v).rightJustified(3, '0'); }
}

// One EEPROM byte: "LDPRbbb.aaa;" is answered "LDPRbbb.aaa.vvv;" and
// "LDPWbbb.aaa.vvv;" writes the byte without an answer (the program reads it
// back). Bank and address are any page and offset; the numbers are three
// decimal digits each. A malformed one is refused and touches nothing.
std::optional<QByteArray> Radio::byteCommand(const QByteArray& cmd)
{
    const bool read = cmd.startsWith("LDPR"), write = cmd.startsWith("LDPW");
    if (!read && !write) return std::nullopt;
    const int bank = decimalByte(cmd, 4), address = decimalByte(cmd, 8);
    if (bank < 0 || address < 0 || cmd.at(7) != '.') return kUnknown;
    const int at = bank * 256 + address;
    if (read) {
        if (cmd.size() != 12 || cmd.at(11) != ';') return kUnknown;
        return cmd.left(11) + '.' + decimal3(quint8(m_d.eeprom.at(at))) + ';';
    }
    const int value = decimalByte(cmd, 12);
    if (cmd.size() != 16 || cmd.at(11) != '.' || value < 0 || cmd.at(15) != ';') return kUnknown;
    if (!m_ignoreWrites) {
        m_d.eeprom[at] = char(value);
        ++m_writeCounts[at];
    }
    return QByteArray();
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
    if (!m_ignoreWrites) {
        const int base = page * 256 + offset;
        for (int i = 0; i < count; ++i) {
            const int at = (base + i) & 0xFFFF;
            m_d.eeprom[at] = data.at(i);
            ++m_writeCounts[at];
        }
    }
    return cmd.left(8).toUpper() + ';';
}

// True when an "ignore" rule takes this command (and spends one of its times).
bool Radio::ignored(const QByteArray& cmd)
{
    const QString text = QString::fromLatin1(cmd);
    for (FaultRule& r : m_faults) {
        if (r.kind != FaultRule::Ignore || r.times == 0 || r.block >= 0) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(text).hasMatch()) continue;
        if (r.times > 0) --r.times;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- replying

void Radio::reply(Port* to, const QByteArray& unit, QByteArray answer, int block)
{
    if (!to || answer.isEmpty()) return;
    const qint64 answerIndex = m_answersSent++;
    if (m_wireWatcher) {
        WireEvent e;
        e.toRadio = false;
        e.index = answerIndex;
        e.bytes = answer;
        e.timeNs = elapsedNs();
        m_wireWatcher(e);
    }
    int delay = 0;
    bool afterWait = false; // Late: past the end of the far end's wait for it
    QList<int> cuts;
    int pieceDelay = 0;
    int againAfter = -1; // Double: the reply goes once more this long after it
    bool wrapCuts = false; // cuts of a numbered answer wrap round onto it
    QByteArray heldEnd;    // Merge with a cut: the end that waits for the next reply
    const QString text = QString::fromLatin1(unit);
    for (FaultRule& r : m_faults) {
        if (r.times == 0) continue;
        if (r.kind == FaultRule::DropBytes || r.kind == FaultRule::CorruptBytes
            || r.kind == FaultRule::SilentAfter || r.kind == FaultRule::Ignore
            || r.kind == FaultRule::LoseByte || r.kind == FaultRule::DoubleByte
            || r.kind == FaultRule::FlipBit || r.kind == FaultRule::PowerCycle
            || r.kind == FaultRule::InsertByte || r.kind == FaultRule::Reject)
            continue;
        if (r.block >= 0 && r.block != block) continue;
        if (r.answer >= 0 && answerIndex - r.answersBefore != r.answer) continue;
        if (!r.match.isEmpty() && !QRegularExpression(r.match).match(text).hasMatch())
            continue;
        if (r.times > 0) --r.times;
        switch (r.kind) {
        case FaultRule::Drop: return;
        case FaultRule::Merge:
            // Held back, to arrive in one piece with the next reply; with a
            // cut, only its end is (the part before the cut goes now), so
            // the end comes after whatever the program writes next.
            if (!r.splitAt.isEmpty() && r.splitAt.first() > 0 && r.splitAt.first() < answer.size()) {
                heldEnd = answer.mid(r.splitAt.first());
                answer.truncate(r.splitAt.first());
                break;
            }
            m_merged[to] += answer;
            return;
        case FaultRule::Delay: delay += r.delayMs; break;
        case FaultRule::Late:
            afterWait = true;
            delay += r.delayMs;
            break;
        case FaultRule::Double: againAfter = std::max(0, r.delayMs); break;
        case FaultRule::Refuse: answer = block >= 0 ? QByteArray("?") : kUnknown; break;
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
            wrapCuts = r.answer >= 0;
            pieceDelay = r.delayMs;
            break;
        default: break;
        }
    }
    answer.prepend(m_merged.take(to));
    if (!heldEnd.isEmpty())
        m_merged[to] = heldEnd;
    wireOut(answerIndex, answer);
    if (answer.isEmpty()) return;
    // Wrapped once the wire has had its say, so that an answer grown by a
    // doubled byte can be cut between the two.
    if (wrapCuts && answer.size() > 1)
        for (int& c : cuts) c = 1 + std::max(0, c - 1) % int(answer.size() - 1);
    int from = 0;
    bool first = true;
    std::sort(cuts.begin(), cuts.end());
    for (int cut : cuts) {
        if (cut <= from || cut >= answer.size()) continue;
        to->enqueue(answer.mid(from, cut - from), first ? delay : pieceDelay, first && afterWait);
        first = false;
        from = cut;
    }
    to->enqueue(answer.mid(from), first ? delay : pieceDelay, first && afterWait);
    if (againAfter >= 0) to->enqueue(answer, againAfter);
}

// ---------------------------------------------------------------- accessors

RadioData Radio::data() const
{
    QMutexLocker l(&m_lock);
    RadioData d = m_d;
    d.clockMsOfDay = m_rclock.msOfDay(elapsedMs());
    return d;
}
void Radio::setData(const RadioData& d)
{
    QMutexLocker l(&m_lock);
    m_d = d;
    m_d.eeprom = d.eeprom.leftJustified(65536, char(0xFF), true);
    m_d.settings.band = std::clamp(d.settings.band, 0, kBandCount - 1);
    if (d.clockMsOfDay >= 0)
        m_rclock.setTime(QTime::fromMSecsSinceStartOfDay(d.clockMsOfDay), elapsedMs());
    m_d.clockMsOfDay = -1;
    m_pending.clear();
}
Mode Radio::mode() const { QMutexLocker l(&m_lock); return m_d.mode; }
void Radio::setMode(Mode m)
{
    QMutexLocker l(&m_lock);
    m_d.mode = m;
    m_pending.clear();
    m_bootLoading = false;
    m_block.clear();
    m_blockRx = 0;
    m_dspExpect = -1;
    m_resetUntil = -1;
}
int Radio::speed() const { QMutexLocker l(&m_lock); return m_d.speed; }
void Radio::setSpeed(int bps) { QMutexLocker l(&m_lock); m_d.speed = bps; }
bool Radio::pacing() const { QMutexLocker l(&m_lock); return m_pacing; }
void Radio::setPacing(bool on) { QMutexLocker l(&m_lock); m_pacing = on; }
LoneSemicolon Radio::loneSemicolon() const { QMutexLocker l(&m_lock); return m_loneSemicolon; }
void Radio::setLoneSemicolon(LoneSemicolon a) { QMutexLocker l(&m_lock); m_loneSemicolon = a; }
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
void Radio::switchOffAndOn()
{
    QMutexLocker l(&m_lock);
    startReset(m_d.mode);
}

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
QVector<quint32> Radio::eepromWriteCounts() const { QMutexLocker l(&m_lock); return m_writeCounts; }
void Radio::clearEepromWriteCounts() { QMutexLocker l(&m_lock); m_writeCounts.fill(0); }
bool Radio::ignoreEepromWrites() const { QMutexLocker l(&m_lock); return m_ignoreWrites; }
void Radio::setIgnoreEepromWrites(bool on) { QMutexLocker l(&m_lock); m_ignoreWrites = on; }
char Radio::autoInfo() const { QMutexLocker l(&m_lock); return m_d.autoInfo; }
char Radio::commandSet() const { QMutexLocker l(&m_lock); return m_d.commandSet; }
char Radio::textToTerminal() const { QMutexLocker l(&m_lock); return m_d.textToTerminal; }
quint8 Radio::mcuByte(int address) const
{
    for (int i = int(m_mcuWrites.size()) - 1; i >= 0; --i) {
        const int at = address - m_mcuWrites[i].first;
        if (at >= 0 && at < m_mcuWrites[i].second.size())
            return quint8(m_mcuWrites[i].second.at(at));
    }
    return quint8(m_mcuBase.at(address));
}

QByteArray Radio::mcuRange(int address, int count) const
{
    QMutexLocker l(&m_lock);
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i) out[i] = char(mcuByte(address + i));
    return out;
}

QByteArray Radio::mcuMemory() const
{
    QMutexLocker l(&m_lock);
    QByteArray m = m_mcuBase;
    for (const auto& w : m_mcuWrites) m.replace(w.first, w.second.size(), w.second);
    return m;
}
void Radio::setMcuMemory(const QByteArray& m)
{
    QMutexLocker l(&m_lock);
    m_mcuBase = m.leftJustified(kMcuMemorySize, char(0xFF), true);
    m_mcuWrites.clear();
}
bool Radio::mcuImageValid() const { QMutexLocker l(&m_lock); return m_mcuValid; }
int Radio::mcuBlocksAccepted() const { QMutexLocker l(&m_lock); return m_mcuBlocks; }
QByteArray Radio::dspFlash() const { QMutexLocker l(&m_lock); return m_dspFlash; }
bool Radio::dspLoadEnded() const { QMutexLocker l(&m_lock); return m_dspEnded; }
int Radio::dspFramesAccepted() const { QMutexLocker l(&m_lock); return m_dspFrames; }
void Radio::setRevisionAfterMcuLoad(int r) { QMutexLocker l(&m_lock); m_revisionAfterMcu = r; }
void Radio::setRevisionAfterDspLoad(int r) { QMutexLocker l(&m_lock); m_revisionAfterDsp = r; }
int Radio::resetMs() const { QMutexLocker l(&m_lock); return m_resetMs; }
void Radio::setResetMs(int ms) { QMutexLocker l(&m_lock); m_resetMs = std::max(0, ms); }

void Radio::setTimeSource(const std::function<qint64()>& nowNs)
{
    QMutexLocker l(&m_lock);
    m_timeSource = nowNs;
}

Radio::Snapshot Radio::snapshot() const
{
    QMutexLocker l(&m_lock);
    return static_cast<const RadioWorkings&>(*this);
}

void Radio::restore(const Snapshot& s)
{
    QMutexLocker l(&m_lock);
    static_cast<RadioWorkings&>(*this) = s;
}

void Radio::setWireWatcher(const std::function<void(const WireEvent&)>& watcher)
{
    QMutexLocker l(&m_lock);
    m_wireWatcher = watcher;
}

void Radio::noteUnits(const QByteArray& what, qint64 nowNs)
{
    m_unitHistory = digestBytes(digestMix(m_unitHistory, quint64(nowNs)), what, 7);
}

namespace {
struct Digester {
    quint64 a = 0x6a09e667f3bcc908ULL, b = 0xbb67ae8584caa73bULL;
    void add(quint64 v)
    {
        a = digestMix(a, v);
        b = digestMix(b ^ 0x3c6ef372fe94f82bULL, v);
    }
    void add(const QByteArray& x)
    {
        add(quint64(x.size()));
        add(quint64(qHashBits(x.constData(), size_t(x.size()), 11)));
        add(quint64(qHashBits(x.constData(), size_t(x.size()), 13)));
    }
    void add(const QString& x) { add(x.toUtf8()); }
    // The memories are large and seldom change: their digests are kept by
    // the data they were taken of, held so that the data cannot change
    // (a write gets a copy of its own) nor its place be taken by other data.
    void addLarge(const QByteArray& x)
    {
        struct Kept {
            QByteArray held;
            quint64 a, b;
        };
        static thread_local std::array<Kept, 16> kept;
        static thread_local int next = 0;
        for (const Kept& k : kept) {
            if (k.held.constData() == x.constData() && k.held.size() == x.size()) {
                add(k.a);
                add(k.b);
                return;
            }
        }
        Kept k{x, quint64(qHashBits(x.constData(), size_t(x.size()), 17)),
               quint64(qHashBits(x.constData(), size_t(x.size()), 19))};
        kept[size_t(next)] = k;
        next = (next + 1) % int(kept.size());
        add(k.a);
        add(k.b);
    }
};
} // namespace

Radio::Digest Radio::digest() const
{
    QMutexLocker l(&m_lock);
    // Everything in RadioWorkings is here, in its order: a member added
    // there must be added below too, or radios that differ would count as
    // equal.
    Digester d;
    const qint64 nowMs = elapsedMs();
    d.addLarge(m_d.eeprom);
    d.add(quint64(m_d.mode));
    d.add(quint64(m_d.speed));
    d.add(quint64(m_d.mcuRevision));
    d.add(quint64(m_d.dspRevision));
    d.add(m_d.options);
    d.add(quint64(quint8(m_d.model)));
    d.add(quint64(quint8(m_d.autoInfo)));
    d.add(quint64(quint8(m_d.commandSet)));
    d.add(quint64(quint8(m_d.textToTerminal)));
    // m_d.settings, m_d.terminal, m_tx, m_term, m_rclock: by what they were told.
    d.add(m_unitHistory);
    d.add(m_pacing);
    d.add(quint64(m_loneSemicolon));
    d.add(m_pending);
    // The counts of bytes heard and answers sent matter only to the rules
    // still to fire, and to those only as how far ahead they fire; a spent
    // rule does nothing more.
    for (const FaultRule& r : m_faults) {
        if (r.times == 0) continue;
        d.add(quint64(r.kind));
        d.add(r.match);
        d.add(quint64(qint64(r.block)));
        d.add(quint64(qint64(r.times)));
        d.add(quint64(r.delayMs));
        for (int at : r.splitAt) d.add(quint64(at));
        d.add(r.data);
        d.add(quint64(r.count));
        d.add(r.toRadio);
        d.add(quint64(r.bit));
        d.add(quint64(r.answer < 0 ? -1 : r.answersBefore + r.answer - m_answersSent));
        d.add(quint64(r.toRadio || r.kind == FaultRule::PowerCycle
                          ? r.bytesBefore + r.offset - m_wireBytesIn
                          : r.offset));
    }
    d.add(m_ignoreWrites);
    quint64 merged = 0;
    for (auto it = m_merged.cbegin(); it != m_merged.cend(); ++it)
        merged += digestBytes(quint64(quintptr(it.key())), *it, 23);
    d.add(merged);
    // A restart that is over changes nothing any more.
    d.add(quint64(m_resetUntil > nowMs ? m_resetUntil - nowMs : 0));
    d.add(quint64(m_resetMs));
    d.add(m_bootLoading);
    d.add(m_block);
    d.add(quint64(m_blockRx));
    d.addLarge(m_mcuBase);
    for (const auto& w : m_mcuWrites) {
        d.add(quint64(w.first));
        d.add(w.second);
    }
    for (int s : m_mcuBlockStarts) d.add(quint64(s));
    d.add(quint64(m_mcuBlocks));
    d.add(m_mcuValid);
    d.add(quint64(m_revisionAfterMcu));
    d.add(quint64(m_speedBeforeBoot));
    d.add(m_dspErased);
    d.add(quint64(m_dspExpect));
    // The frame's header and sum mean something only while its data come.
    if (m_dspExpect >= 0) {
        d.add(quint64(m_dspSum));
        d.add(m_dspHeader);
        d.add(m_dspData);
    }
    d.addLarge(m_dspFlash);
    d.add(quint64(m_dspFrames));
    d.add(m_dspEnded);
    d.add(quint64(m_revisionAfterDsp));
    for (const RxFault& f : m_rxFaults) {
        d.add(quint64(f.kind));
        d.add(quint64(f.offset));
        d.add(quint64(f.count));
    }
    return Digest{d.a, d.b};
}

QList<LogEntry> Radio::log() const { QMutexLocker l(&m_lock); return m_log; }
quint64 Radio::unitsTaken() const { QMutexLocker l(&m_lock); return m_unitsTaken; }
quint64 Radio::bytesReceived() const { QMutexLocker l(&m_lock); return m_rxBytes; }
quint64 Radio::bytesAnswered() const { QMutexLocker l(&m_lock); return m_txBytes; }
void Radio::countAnswered(qint64 bytes)
{
    QMutexLocker l(&m_lock);
    m_txBytes = quint64(std::max<qint64>(0, qint64(m_txBytes) + bytes));
}
qint64 Radio::answersSent() const { QMutexLocker l(&m_lock); return m_answersSent; }
qint64 Radio::wireBytesHeard() const { QMutexLocker l(&m_lock); return m_wireBytesIn; }
void Radio::clearLog() { QMutexLocker l(&m_lock); m_log.clear(); }
QList<FaultRule> Radio::faults() const { QMutexLocker l(&m_lock); return m_faults; }
void Radio::addFault(const FaultRule& r)
{
    QMutexLocker l(&m_lock);
    m_faults << r;
    m_faults.last().answersBefore = m_answersSent;
    m_faults.last().bytesBefore = m_wireBytesIn;
}
void Radio::clearFaults() { QMutexLocker l(&m_lock); m_faults.clear(); }

} // namespace zn7sim

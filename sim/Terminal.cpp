#include "sim/Terminal.h"

#include "sim/Transceiver.h"

#include <algorithm>

namespace zn7sim {

namespace {
constexpr qint64 kNsPerMs = 1000000;

const char* const kModeNames[] = {"cw", "rtty", "psk31"};

// International Morse, written from the code charts: "." a dot, "-" a dash.
// The prosign characters are their two letters run together.
const char* morse(char c)
{
    static const struct { char c; const char* code; } table[] = {
        {'A', ".-"}, {'B', "-..."}, {'C', "-.-."}, {'D', "-.."}, {'E', "."}, {'F', "..-."},
        {'G', "--."}, {'H', "...."}, {'I', ".."}, {'J', ".---"}, {'K', "-.-"}, {'L', ".-.."},
        {'M', "--"}, {'N', "-."}, {'O', "---"}, {'P', ".--."}, {'Q', "--.-"}, {'R', ".-."},
        {'S', "..."}, {'T', "-"}, {'U', "..-"}, {'V', "...-"}, {'W', ".--"}, {'X', "-..-"},
        {'Y', "-.--"}, {'Z', "--.."}, {'0', "-----"}, {'1', ".----"}, {'2', "..---"},
        {'3', "...--"}, {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."},
        {'8', "---.."}, {'9', "----."}, {',', "--..--"}, {'-', "-....-"}, {'.', ".-.-.-"},
        {'/', "-..-."}, {'?', "..--.."}, {'@', ".--.-."},
        {'_', ".-.-"}, {'+', ".-.-."}, {'%', ".-..."}, {'=', "-...-"}, {'(', "-.--."},
        {'*', "...-.-"}, {'!', "...-."},
    };
    const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    for (const auto& e : table)
        if (e.c == u) return e.code;
    return nullptr;
}

// PSK31 varicode lengths in bits, codes 0 to 127 (the shorter codes for the
// more frequent characters; a blank is the single bit "1").
constexpr int kVaricodeBits[128] = {
    10, 10, 10, 10, 10, 10, 10, 10, 10, 8,  5,  10, 10, 5,  10, 10, // 0-15
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, // 16-31
    1,  9,  9,  9,  9,  10, 10, 9,  8,  8,  9,  9,  7,  6,  7,  9,  // blank to /
    8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  8,  9,  9,  7,  9,  10, // 0 to ?
    10, 7,  8,  8,  8,  7,  8,  8,  9,  7,  9,  9,  8,  8,  8,  8,  // @ to O
    8,  9,  8,  7,  7,  9,  9,  9,  9,  9,  10, 9,  9,  9,  10, 9,  // P to _
    10, 4,  7,  6,  6,  2,  6,  7,  6,  4,  9,  8,  5,  6,  4,  3,  // ` to o
    6,  9,  5,  5,  3,  6,  7,  7,  8,  7,  9,  10, 9,  10, 10, 10, // p to DEL
};
constexpr double kPskBaud = 31.25;
}

qint64 characterNs(char c, const TerminalSettings& s)
{
    const int m = int(s.mode);
    double seconds = 0;
    if (s.charsPerSecond[size_t(m)] > 0) {
        seconds = 1.0 / s.charsPerSecond[size_t(m)];
    } else if (c == kEndOfTransmission) {
        seconds = 0; // a mark for the radio, not sent
    } else if (s.mode == DataMode::CW) {
        // A dot is one unit, a dash three, one unit between them and three
        // after the character; a blank adds four to make the seven between
        // words.
        int units = 4;
        if (const char* code = morse(c)) {
            units = 3;
            for (const char* e = code; *e; ++e)
                units += (*e == '.' ? 1 : 3) + (e[1] ? 1 : 0);
        }
        seconds = units * 1.2 / std::max(1.0, s.wpm);
    } else if (s.mode == DataMode::RTTY) {
        seconds = (6.0 + s.rttyStopBits) / std::max(1.0, s.rttyBaud);
    } else {
        // The character's code, then the "00" that parts it from the next.
        seconds = (kVaricodeBits[quint8(c) & 127] + 2) / kPskBaud;
    }
    return std::max<qint64>(1, qint64(seconds * 1e9 + 0.5));
}

QString dataModeName(DataMode m)
{
    return QString::fromLatin1(kModeNames[int(m)]);
}

bool parseDataMode(const QString& text, DataMode* out)
{
    const QString t = text.trimmed().toLower();
    for (int i = 0; i < 3; ++i)
        if (t == QLatin1String(kModeNames[i])) {
            *out = DataMode(i);
            return true;
        }
    return false;
}

std::optional<QByteArray> Terminal::command(const QByteArray& cmd, const TerminalSettings& s,
                                            qint64 nowNs, Transceiver& tx)
{
    if (cmd == "TB;") {
        advance(s, nowNs, tx);
        const int waitingCount = std::min(9, int(m_tx.size()));
        const int n = std::min(kMaxReceivedPerReply, int(m_rx.size()));
        QByteArray reply = "TB" + QByteArray::number(waitingCount)
                           + QByteArray::number(n).rightJustified(2, '0') + m_rx.left(n) + ';';
        m_rx.remove(0, n);
        return reply;
    }
    if (cmd.size() < 4 || !cmd.startsWith("KY ")) return std::nullopt;
    advance(s, nowNs, tx);
    const QByteArray text = cmd.mid(3, cmd.size() - 4);
    // A full buffer refuses the whole text rather than sending part of it.
    if (m_tx.size() + text.size() > kTxBufferSize) return QByteArray("?;");
    if (text.isEmpty()) return QByteArray();
    if (m_tx.isEmpty()) m_lastNs = nowNs; // the first character takes its full time from now
    m_tx += text;
    m_emptySinceNs = -1;
    const bool onlyEnd = text.count(kEndOfTransmission) == text.size();
    if (!m_keyed && !onlyEnd) {
        m_keyed = true;
        tx.setDataKeyed(true, nowNs / kNsPerMs, "KY");
    }
    return QByteArray();
}

void Terminal::sendOne(const TerminalSettings& s, qint64 atNs, Transceiver& tx)
{
    const char c = m_tx.at(0);
    m_tx.remove(0, 1);
    if (c == kEndOfTransmission) {
        // The end of a RTTY or PSK31 transmission; CW has no such mark.
        if (s.mode != DataMode::CW && m_keyed) {
            m_keyed = false;
            tx.setDataKeyed(false, atNs / kNsPerMs, "EOT");
        }
    } else {
        if (!m_keyed) {
            m_keyed = true;
            tx.setDataKeyed(true, atNs / kNsPerMs, "KY");
        }
        if (c != kIdleFill) {
            m_sent += c;
            if (m_sent.size() > kMaxSentKept) m_sent.remove(0, m_sent.size() - kMaxSentKept);
        }
    }
    if (m_tx.isEmpty()) {
        m_emptySinceNs = atNs;
        if (s.mode == DataMode::CW && m_keyed) { // break-in: off as soon as the text is sent
            m_keyed = false;
            tx.setDataKeyed(false, atNs / kNsPerMs, "idle");
        }
    }
}

void Terminal::advance(const TerminalSettings& s, qint64 nowNs, Transceiver& tx)
{
    if (m_paused) return;
    while (!m_tx.isEmpty()) {
        const qint64 period = characterNs(m_tx.at(0), s);
        if (m_lastNs + period > nowNs) break;
        m_lastNs += period;
        sendOne(s, m_lastNs, tx);
    }
    if (m_keyed && m_tx.isEmpty() && s.mode != DataMode::CW && m_emptySinceNs >= 0) {
        const qint64 dropAt = m_emptySinceNs + qint64(m_hangMs) * kNsPerMs;
        if (nowNs >= dropAt) {
            m_keyed = false;
            tx.setDataKeyed(false, dropAt / kNsPerMs, "idle");
        }
    }
    if (m_tx.isEmpty()) m_lastNs = nowNs;
}

QByteArray Terminal::step(int n, const TerminalSettings& s, qint64 nowNs, Transceiver& tx)
{
    const QByteArray out = m_tx.left(std::max(0, n));
    for (int i = 0; i < out.size(); ++i) sendOne(s, nowNs, tx);
    m_lastNs = nowNs;
    return out;
}

void Terminal::abort(qint64 nowNs, Transceiver& tx, const QByteArray& cause)
{
    m_tx.clear();
    m_emptySinceNs = -1;
    m_lastNs = nowNs;
    if (m_keyed) {
        m_keyed = false;
        tx.setDataKeyed(false, nowNs / kNsPerMs, cause);
    }
}

void Terminal::setPaused(bool on, qint64 nowNs)
{
    if (m_paused && !on) m_lastNs = nowNs; // no credit for the time it stood still
    m_paused = on;
}

int Terminal::inject(const QByteArray& received)
{
    const int take = std::min(int(received.size()), kMaxReceivedHeld - int(m_rx.size()));
    if (take > 0) m_rx += received.left(take);
    return std::max(0, take);
}

} // namespace zn7sim

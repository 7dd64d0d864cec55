#include "sim/Terminal.h"

#include "sim/Transceiver.h"

#include <algorithm>

namespace zn7sim {

namespace {
constexpr qint64 kNsPerMs = 1000000;

const char* const kModeNames[] = {"cw", "rtty", "psk31"};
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
    const double cps = s.charsPerSecond[size_t(int(s.mode))];
    if (cps > 0) {
        const qint64 period = std::max<qint64>(1, qint64(1e9 / cps));
        while (!m_tx.isEmpty() && m_lastNs + period <= nowNs) {
            m_lastNs += period;
            sendOne(s, m_lastNs, tx);
        }
    }
    if (m_keyed && m_tx.isEmpty() && s.mode != DataMode::CW && m_emptySinceNs >= 0) {
        const qint64 dropAt = m_emptySinceNs + qint64(m_hangMs) * kNsPerMs;
        if (nowNs >= dropAt) {
            m_keyed = false;
            tx.setDataKeyed(false, dropAt / kNsPerMs, "idle");
        }
    }
    if (m_tx.isEmpty() || cps <= 0) m_lastNs = nowNs;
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

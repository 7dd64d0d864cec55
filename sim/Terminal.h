// The simulated radio's data terminal: "KY " + text + ";" fills its transmit
// buffer, which goes on the air one character at a time, each taking as long
// as the radio's data mode needs for it (CW by its dots, dashes and gaps at
// the keyer speed, RTTY by its bits at the baud rate, PSK31 by its varicode
// length; the end mark takes none), or at an even rate a test sets; "TB;" reports how many characters
// still wait and hands over the received text that a test injected. It keys
// the transmitter while it sends. A test may stop the drain and step it by
// hand. Plain data: the radio calls it under its lock with its own
// elapsed-time reading (nanoseconds, so slow rates keep their exact pace).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace zn7sim {

class Transceiver;

enum class DataMode { CW, RTTY, PSK31 };
QString dataModeName(DataMode m);                 // "cw", "rtty", "psk31"
bool parseDataMode(const QString& text, DataMode* out);

// The terminal's part of the radio's state (kept in the state file).
struct TerminalSettings {
    DataMode mode = DataMode::CW;
    double wpm = 20;            // CW keyer speed: a dot lasts 1.2 s / wpm
    double rttyBaud = 45.45;    // RTTY: start bit, five data bits, stop bits
    double rttyStopBits = 1.5;
    // Above 0: every character of that mode takes 1 / cps seconds instead of
    // its own time (CW, RTTY, PSK31).
    std::array<double, 3> charsPerSecond = {0, 0, 0};
};

// How long one character takes on the air in the settings' mode, in
// nanoseconds (at least 1). PSK31 runs at 31.25 baud; a character CW or
// a character CW has no code for takes as long as the shortest that has one.
qint64 characterNs(char c, const TerminalSettings& s);

constexpr int kTxBufferSize = 64;         // a "KY" that would overflow it is refused
constexpr int kMaxReceivedPerReply = 99;  // the two digits of the "TB" count
constexpr int kMaxReceivedHeld = 1 << 20; // received text waiting beyond this is dropped
constexpr int kMaxSentKept = 1 << 20;     // the on-air record keeps its newest part
constexpr char kEndOfTransmission = 4;
constexpr char kIdleFill = 127;

class Terminal {
public:
    // "KY " + text + ";" and "TB;"; nullopt for any other command.
    std::optional<QByteArray> command(const QByteArray& cmd, const TerminalSettings& s, qint64 nowNs,
                                      Transceiver& tx);
    // Sends what is due by now at the mode's rate; keys and unkeys `tx`.
    void advance(const TerminalSettings& s, qint64 nowNs, Transceiver& tx);
    // Sends up to n waiting characters at once, paused or not; returns them.
    QByteArray step(int n, const TerminalSettings& s, qint64 nowNs, Transceiver& tx);
    // "RX;" and restarts: the transmission ends and its buffer is emptied.
    void abort(qint64 nowNs, Transceiver& tx, const QByteArray& cause);

    bool paused() const { return m_paused; }
    void setPaused(bool on, qint64 nowNs);
    // How long a RTTY or PSK31 transmission stays keyed on an empty buffer
    // before the radio drops it (CW drops at once).
    int hangMs() const { return m_hangMs; }
    void setHangMs(int ms) { m_hangMs = ms < 0 ? 0 : ms; }

    QByteArray waiting() const { return m_tx; }
    QByteArray sent() const { return m_sent; } // what went on the air, fillers and end marks left out
    void clearSent() { m_sent.clear(); }
    int inject(const QByteArray& received);  // returns how many bytes were taken
    QByteArray receivedPending() const { return m_rx; }

private:
    void sendOne(const TerminalSettings& s, qint64 atNs, Transceiver& tx);

    QByteArray m_tx;        // transmit buffer, oldest first
    QByteArray m_sent;
    QByteArray m_rx;        // received text not yet reported
    bool m_paused = false;
    bool m_keyed = false;   // this terminal holds the transmitter keyed
    qint64 m_lastNs = 0;    // the drain has been worked out up to here
    qint64 m_emptySinceNs = -1;
    int m_hangMs = 5000;
};

} // namespace zn7sim

// The simulated radio for tests and for the zn7sim program: it runs the radio
// and its transports (TCP listener, pty) on a thread of its own with its own
// event loop, so a test may block its thread in a synchronous exchange while
// the radio keeps answering. Every accessor is safe to call from any thread.
#pragma once

#include "sim/SimTypes.h"
#include "sim/Terminal.h"
#include "sim/Transceiver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVector>
#include <functional>
#include <memory>

class QThread;

namespace zn7sim {

class Radio;
class TcpTransport;
class PtyTransport;
class SyncPort;

class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(QObject* parent = nullptr);
    ~Simulator() override; // stops the thread and closes the transports

    // Transports: each may be started once. Port 0 picks a free port.
    bool startTcp(quint16 port = 0, QString* error = nullptr);
    bool startPty(const QString& linkPath = {}, QString* error = nullptr);
    quint16 tcpPort() const;   // 0 until listening
    // The network adapter drops every open TCP connection, as one that
    // restarts does: the radio itself goes on as it was (keyed or not) and
    // the listener takes new connections.
    void dropConnections();
    QString ptyPath() const;   // the slave's path ("/dev/pts/N"); empty until open
    QString ptyLink() const;   // the symbolic link made to it, if any
    int ptyLineSpeed() const;  // the speed the program set on the slave; 0 unknown
    // A port on which the caller drives the clock (SyncPort), made once;
    // from then on the radio's time is that port's. Its methods are called
    // from the caller's thread while the radio's own thread idles: the radio
    // does nothing by itself on it.
    SyncPort* startSync();
    // Closes the pty under the program, as a USB adapter pulled out: its
    // device goes away and the program's end hangs up. startPty() may then
    // make a new one (with the same link path, the same name for the program).
    void closePty();

    // Radio state.
    Mode mode() const;
    void setMode(Mode m);
    // The person switches the radio off and on: a restart, its menu closed.
    void switchOffAndOn();
    int speed() const;                 // bit/s
    void setSpeed(int bps);
    int mcuRevision() const;           // major * 100 + minor: 383 is "03.83"
    void setMcuRevision(int r);
    int dspRevision() const;
    void setDspRevision(int r);
    QByteArray optionModules() const;  // characters 3-14 of the "OM;" reply
    void setOptionModules(const QByteArray& twelve);
    void setClockModule(bool fitted);  // "B" at character 11 of the "OM;" reply
    char model() const;                // character 15 of the "OM;" reply; '2' is a ZN7
    void setModel(char c);
    quint16 serialNumber() const;      // EEPROM 0x83FA (high), 0x83FB
    void setSerialNumber(quint16 n);
    QByteArray eeprom() const;         // 65536 bytes, page * 256 + offset
    void setEeprom(const QByteArray& image);
    QByteArray eepromRange(int page, int offset, int count) const;
    void writeEeprom(int page, int offset, const QByteArray& bytes);

    // "EW" writes the radio stored, per address (page * 256 + offset).
    QVector<quint32> eepromWriteCounts() const;
    quint32 eepromWriteCount(int page, int offset) const;
    void clearEepromWriteCounts();
    // When on, "EW" commands are acknowledged as usual but nothing is stored.
    void setIgnoreEepromWrites(bool on);
    bool ignoreEepromWrites() const;

    // Modes set by "AI", "Q9" ('H': the hidden command mode, left by "q9h;")
    // and "TT"; a restart puts them back to '0'.
    char autoInfo() const;
    char commandSet() const;
    char textToTerminal() const;

    // Firmware loads. The MCU memory is 0x20000 bytes (0xFF where never
    // written); the DSP flash is the frame data stored since the last erase.
    QByteArray mcuMemory() const;
    void setMcuMemory(const QByteArray& memory);
    bool mcuImageValid() const;   // the last MCU load's words summed to 0
    int mcuBlocksAccepted() const;
    QByteArray dspFlash() const;
    bool dspLoadEnded() const;    // the end command closed a load begun by an erase
    int dspFramesAccepted() const;
    // The revisions the radio reports after a completed load (-1: unchanged).
    void setRevisionAfterMcuLoad(int r);
    void setRevisionAfterDspLoad(int r);
    // How long a restart (MCU reset, end of a load) keeps the radio deaf.
    void setResetMs(int ms);
    int resetMs() const;
    bool resetting() const;

    // The transceiver: band, VFOs, RIT/XIT, antenna, power, menus and TX TEST
    // as the panel commands change them (compare a copy taken before a run
    // with one taken after), the transmitter's keyed state and its timeline.
    TransceiverSettings transceiverSettings() const;
    void setTransceiverSettings(const TransceiverSettings& s);
    void setTxTest(bool on);
    void setBandAvailable(int band, bool available); // false: "BND END", no power goes out
    bool keyed() const;                // TUNE or a data transmission
    bool tuning() const;
    void setTune(bool on);             // as the TUNE switch would ("api" in the timeline)
    int menuEntry() const;             // the menu entry shown, 255 for none
    QList<KeyEvent> keyTimeline() const;
    void clearKeyTimeline();
    qint64 longestKeyedMs() const;     // an open key-down counts up to now
    // The power meter of a band (-1: every band) and its SWR, times ten, on
    // antenna 1 or 2 (defaults 11 and 45).
    void setPowerProfile(int band, const PowerProfile& p);
    void setSwr(int band, int swrTimesTen, int antenna = 1);

    // The data terminal: "KY" fills the transmit buffer, which drains one
    // character at a time in the character's own time in the data mode
    // (or at an even rate set per mode) unless paused; "TB;" reports it and
    // the received text.
    DataMode dataMode() const;
    void setDataMode(DataMode m);
    double charsPerSecond(DataMode m) const;   // 0: each character in its own time
    void setCharsPerSecond(DataMode m, double cps);
    double cwWpm() const;
    void setCwWpm(double wpm);
    void setRttyBaud(double baud, double stopBits = 1.5);
    bool terminalPaused() const;
    void setTerminalPaused(bool on);
    QByteArray stepTerminal(int n = 1);  // sends n waiting characters now; returns them
    QByteArray terminalWaiting() const;  // the transmit buffer, oldest first
    QByteArray terminalSent() const;     // what went on the air (no fillers or end marks)
    void clearTerminalSent();
    int injectReceived(const QByteArray& text); // for the next "TB" replies; returns bytes taken
    QByteArray receivedPending() const;
    void setTerminalHangMs(int ms);      // RTTY/PSK31 stay keyed this long on an empty buffer

    // The clock module's time, running with real time or, manual, standing
    // still until advanced.
    QTime clockTime() const;
    void setClockTime(const QTime& t);
    bool clockManual() const;
    void setClockManual(bool on);
    void advanceClock(qint64 ms);

    // Carries bytes at the wire rate of the radio's speed (10 bits a byte)
    // both ways: received bytes are acted on, and answers leave, no faster.
    bool pacing() const;
    void setPacing(bool on);

    // What the main firmware answers to a lone ";": ";" (Echo, the default)
    // or "?;" (Unknown). The program must work with either.
    LoneSemicolon loneSemicolon() const;
    void setLoneSemicolon(LoneSemicolon a);

    // What the radio received.
    QList<LogEntry> log() const;
    QList<QByteArray> commands() const; // bytes of the heard entries, in order
    void clearLog();
    // Every byte that reached the radio so far, noise included; it moves only
    // after the radio has acted on the bytes and sent any answer.
    quint64 bytesReceived() const;
    // Every byte of the radio's answers that has gone out or is queued to go
    // (delayed, split or paced); bytes a link drops (a pty at another speed,
    // a closed connection) are taken back. Moves before bytesReceived() does
    // for the command answered, so a test that sees both settle knows what
    // is still to arrive.
    quint64 bytesAnswered() const;
    // What the wire fault rules count (FaultRule::answer, a received byte's
    // offset): the answers the radio has begun to send and the bytes it has
    // heard at its own speed, each since it was made.
    qint64 answersSent() const;
    qint64 wireBytesHeard() const;

    QList<FaultRule> faults() const;
    void addFault(const FaultRule& r);
    void clearFaults();

    // State file (JSON): EEPROM, mode, speed, revisions, option modules, model,
    // serial, modes, transceiver settings, terminal settings and clock.
    bool saveState(const QString& path, QString* error = nullptr) const;
    bool loadState(const QString& path, QString* error = nullptr);
    QByteArray stateJson() const;        // the state file's text, for a test to read

    Radio* radio() const { return m_radio; }

signals:
    // Emitted for every log entry, delivered in the receiver's thread.
    void logged(const zn7sim::LogEntry& e);

private:
    template <class F> decltype(auto) withRadio(F&& f) const;
    void runInThread(const std::function<void()>& f) const;

    QThread* m_thread;
    Radio* m_radio;           // lives in m_thread
    TcpTransport* m_tcp = nullptr;
    PtyTransport* m_pty = nullptr;
    SyncPort* m_sync = nullptr;
};

} // namespace zn7sim

// The simulated ZN7 itself, seen from the radio's side of the link: it takes
// the bytes the transports receive, acts on them as the radio's main firmware
// or MCU boot loader does, and answers through the port they came from, after
// the fault rules have had their say. Its state is guarded by one lock so tests
// may read and change it from their own thread while the radio runs in the
// simulator's thread.
#pragma once

#include "sim/RadioClock.h"
#include "sim/SimTypes.h"
#include "sim/Terminal.h"
#include "sim/Transceiver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutexLocker>
#include <QObject>
#include <QRecursiveMutex>
#include <QVector>
#include <optional>

namespace zn7sim {

class Port;

// Everything a state file holds.
struct RadioData {
    QByteArray eeprom = QByteArray(65536, char(0xFF)); // page * 256 + offset
    Mode mode = Mode::Main;
    int speed = 38400;
    int mcuRevision = 383;          // 03.83
    int dspRevision = 284;          // 02.84
    QByteArray options = "--------B---"; // characters 3-14 of the "OM;" reply
    char model = '2';               // character 15 of the "OM;" reply: the ZN7
    char autoInfo = '0';            // "AI"
    char commandSet = '0';          // "Q9": 'H' is the hidden command mode
    char textToTerminal = '0';      // "TT"
    TransceiverSettings settings;   // band, VFOs, RIT/XIT, antenna, power, menus, TX TEST
    TerminalSettings terminal;      // data mode and its sending rates
    int clockMsOfDay = -1;          // the clock's time of day; -1 leaves the clock alone
};

constexpr int kMcuMemorySize = 0x20000;
constexpr int kMcuBlockSize = 132;

class Radio : public QObject {
    Q_OBJECT
public:
    explicit Radio(QObject* parent = nullptr);
    ~Radio() override;

    // --- called in the radio's thread by the ports
    void receive(Port* from, const QByteArray& bytes);
    // Bytes that reached the pty at another speed: noise, only logged.
    void noise(Port* from, const QByteArray& bytes, int lineSpeed);
    void attach(Port* p);
    void detach(Port* p);

    // --- thread-safe
    RadioData data() const;
    void setData(const RadioData& d);
    Mode mode() const;
    void setMode(Mode m);
    // The radio switched off and on at its panel: it restarts running what
    // it ran, deaf for the reset time, its menu closed.
    void switchOffAndOn();
    int speed() const;
    void setSpeed(int bps);
    bool pacing() const;
    void setPacing(bool on);
    LoneSemicolon loneSemicolon() const;
    void setLoneSemicolon(LoneSemicolon a);
    int mcuRevision() const;
    void setMcuRevision(int r);
    int dspRevision() const;
    void setDspRevision(int r);
    QByteArray optionModules() const;
    void setOptionModules(const QByteArray& twelve);
    char model() const;
    void setModel(char c);
    quint16 serialNumber() const;
    void setSerialNumber(quint16 n);
    QByteArray eeprom() const;
    void setEeprom(const QByteArray& image);
    QByteArray eepromRange(int page, int offset, int count) const;
    void writeEeprom(int page, int offset, const QByteArray& bytes);
    // Stored "EW" writes per address since the last reset of the counters.
    QVector<quint32> eepromWriteCounts() const;
    void clearEepromWriteCounts();
    bool ignoreEepromWrites() const;
    void setIgnoreEepromWrites(bool on);
    char autoInfo() const;
    char commandSet() const;
    char textToTerminal() const;

    // Firmware loads.
    QByteArray mcuMemory() const;            // kMcuMemorySize bytes, 0xFF where never written
    void setMcuMemory(const QByteArray& m);
    bool mcuImageValid() const;              // last MCU load's words summed to 0
    int mcuBlocksAccepted() const;           // in the current or last MCU load
    QByteArray dspFlash() const;             // frame data stored since the last erase
    bool dspLoadEnded() const;               // the end command closed the last DSP load
    int dspFramesAccepted() const;
    // Revisions the radio reports after a completed load; -1 keeps the old one.
    void setRevisionAfterMcuLoad(int r);
    void setRevisionAfterDspLoad(int r);
    // How long a reset keeps the radio deaf (MCU reset, end of a load).
    int resetMs() const;
    void setResetMs(int ms);
    bool resetting() const;

    // The units behind the panel, terminal and clock commands. Use them only
    // inside locked(), which holds the radio's lock for the whole call.
    template <class F> decltype(auto) locked(F&& f) const
    {
        QMutexLocker l(&m_lock);
        return f();
    }
    Transceiver& transceiver() { return m_tx; }
    Terminal& terminal() { return m_term; }
    RadioClock& radioClock() { return m_rclock; }
    TransceiverSettings& settings() { return m_d.settings; }
    TerminalSettings& terminalSettings() { return m_d.terminal; }
    qint64 elapsedNs() const { return m_clock.nsecsElapsed(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Brings the terminal's drain (and the keying it causes) up to now.
    void catchUp();

    QList<LogEntry> log() const;
    void clearLog();
    quint64 bytesReceived() const;  // every byte that reached the radio, noise included
    // Bytes of answers on their way out or gone out; the ports add what they
    // queue and take back what a link drops.
    quint64 bytesAnswered() const;
    void countAnswered(qint64 bytes);
    // What the wire faults count: the answers the radio has begun to send,
    // and the bytes it has heard at its own speed.
    qint64 answersSent() const;
    qint64 wireBytesHeard() const;
    QList<FaultRule> faults() const;
    void addFault(const FaultRule& r);
    void clearFaults();

signals:
    void logged(const zn7sim::LogEntry& e);

private:
    void record(Port* from, const QByteArray& bytes, bool heard, int lineSpeed = -1);
    void receiveByte(Port* from, char c);
    bool wireIn(QByteArray& bytes);
    void wireOut(qint64 answerIndex, QByteArray& answer);
    void powerCycle();
    void startReset(Mode after);
    void receiveMain(Port* from, char c);
    void receiveBoot(Port* from, char c);
    bool applyRxFaults(int pos, char& c) const;
    void receiveBlockByte(Port* from, char c);
    void receiveDspByte(Port* from, char c);
    void beginTransmission(int block, const QString& unit);
    bool silenceAfter(int block, const QString& unit);
    void command(Port* from, const QByteArray& cmd);
    bool ignored(const QByteArray& cmd);
    QByteArray answerMain(Port* from, const QByteArray& cmd);
    QByteArray answerBoot(const QByteArray& cmd);
    std::optional<QByteArray> answerUnits(const QByteArray& cmd);
    std::optional<QByteArray> byteCommand(const QByteArray& cmd);
    void stopTransmitting(const QByteArray& cause);
    QByteArray readEeprom(const QByteArray& cmd) const;
    QByteArray writeEepromCommand(const QByteArray& cmd);
    void mcuBlock(Port* from);
    void dspFrame(Port* from);
    void reply(Port* to, const QByteArray& unit, QByteArray answer, int block = -1);

    mutable QRecursiveMutex m_lock;
    RadioData m_d;
    bool m_pacing = false;
    LoneSemicolon m_loneSemicolon = LoneSemicolon::Echo;
    QByteArray m_pending;           // bytes of the command being received
    QList<LogEntry> m_log;
    quint64 m_rxBytes = 0;
    quint64 m_txBytes = 0;
    qint64 m_wireBytesIn = 0;       // bytes heard at the radio's speed, for the wire faults
    qint64 m_answersSent = 0;       // answers begun, for the rules that name one
    QList<FaultRule> m_faults;
    QList<Port*> m_ports;
    QElapsedTimer m_clock;
    QVector<quint32> m_writeCounts = QVector<quint32>(65536, 0);
    bool m_ignoreWrites = false;
    Transceiver m_tx;
    Terminal m_term;
    RadioClock m_rclock;
    QHash<Port*, QByteArray> m_merged; // replies held back to go with the next one

    qint64 m_resetUntil = -1;       // a restart keeps the radio deaf until then
    int m_resetMs = 2000;

    // MCU boot loader.
    bool m_bootLoading = false;     // after the handshake: bytes are block bytes
    QByteArray m_block;
    int m_blockRx = 0;              // bytes of this transmission seen, lost ones included
    QByteArray m_mcuMemory = QByteArray(kMcuMemorySize, char(0xFF));
    QList<int> m_mcuBlockStarts;    // blocks written in this load
    int m_mcuBlocks = 0;
    bool m_mcuValid = false;
    int m_revisionAfterMcu = -1;
    int m_speedBeforeBoot = 0;

    // DSP load (in the main firmware).
    bool m_dspErased = false;
    int m_dspExpect = -1;           // data bytes still due for the frame; -1 none
    int m_dspSum = 0;
    QByteArray m_dspHeader;
    QByteArray m_dspData;
    QByteArray m_dspFlash;
    int m_dspFrames = 0;
    bool m_dspEnded = false;
    int m_revisionAfterDsp = -1;

    // Receive faults chosen for the transmission now coming in.
    struct RxFault { FaultRule::Kind kind; int offset; int count; };
    QList<RxFault> m_rxFaults;
};

// Hex pairs and checksums as the radio computes them.
QByteArray hexPair(int byte);
quint8 checksumOf(const QByteArray& bytes); // two's complement of the byte sum

} // namespace zn7sim

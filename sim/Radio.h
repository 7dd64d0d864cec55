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
#include <QPair>
#include <mutex>
#include <QVector>
#include <functional>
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

// Everything the radio's behaviour depends on, as one value: what it holds,
// what it is in the middle of, the fault rules with what they have left to
// do, and the settings it was given. A checker that tries alternatives from
// one moment copies it (Radio::snapshot) and puts it back (Radio::restore).
// Its log, its counters of bytes and writes, its ports and its lock are not
// part of it: they record what happened and change nothing.
struct RadioWorkings {
    RadioData m_d;
    bool m_pacing = false;
    LoneSemicolon m_loneSemicolon = LoneSemicolon::Echo;
    QByteArray m_pending;           // bytes of the command being received
    qint64 m_wireBytesIn = 0;       // bytes heard at the radio's speed, for the wire faults
    qint64 m_answersSent = 0;       // answers begun, for the rules that name one
    QList<FaultRule> m_faults;
    bool m_ignoreWrites = false;
    Transceiver m_tx;
    Terminal m_term;
    RadioClock m_rclock;
    QHash<Port*, QByteArray> m_merged; // replies held back to go with the next one
    // What the panel, terminal and clock units have been told, and when: they
    // are plain data moved only by these, so equal histories mean equal units.
    quint64 m_unitHistory = 0;

    qint64 m_resetUntil = -1;       // a restart keeps the radio deaf until then
    int m_resetMs = 2000;

    // MCU boot loader.
    bool m_bootLoading = false;     // after the handshake: bytes are block bytes
    QByteArray m_block;
    int m_blockRx = 0;              // bytes of this transmission seen, lost ones included
    // The MCU memory: as it was last set, and the blocks written since, in
    // order (a block written again at its address moves to the end), so
    // that a copy of the workings does not copy the whole memory.
    QByteArray m_mcuBase = QByteArray(kMcuMemorySize, char(0xFF));
    QList<QPair<int, QByteArray>> m_mcuWrites;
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

class Radio : public QObject, private RadioWorkings {
    Q_OBJECT
public:
    explicit Radio(QObject* parent = nullptr);
    ~Radio() override;

    // --- called in the radio's thread by the ports
    void receive(Port* from, const QByteArray& bytes);
    void receive(Port* from, const char* data, int size);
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
    QByteArray mcuRange(int address, int count) const;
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
    // Whoever takes one of these may change it: the digest counts the unit
    // as changed.
    Transceiver& transceiver() { touchUnits(); return m_tx; }
    Terminal& terminal() { touchUnits(); return m_term; }
    RadioClock& radioClock() { touchUnits(); return m_rclock; }
    TransceiverSettings& settings() { touchUnits(); return m_d.settings; }
    TerminalSettings& terminalSettings() { touchUnits(); return m_d.terminal; }
    qint64 elapsedNs() const { return m_timeSource ? m_timeSource() : m_clock.nsecsElapsed(); }
    qint64 elapsedMs() const { return elapsedNs() / 1000000; }
    // Brings the terminal's drain (and the keying it causes) up to now.
    void catchUp();

    QList<LogEntry> log() const;
    void clearLog();
    // How many units (commands, blocks, frames, noise) the radio has taken
    // in since it was made, whatever was cleared or put back since.
    quint64 unitsTaken() const;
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

    // The radio's clock: its own (from its making), or one a caller drives
    // (in ns, never going back), for a port on which the caller decides
    // when everything happens (SyncPort). Set it before the radio hears a
    // byte; an empty function gives it its own clock back.
    void setTimeSource(const std::function<qint64()>& nowNs);

    // Its workings as a value, to go back to later (with the port's, where
    // a port holds bytes on their way). A snapshot keeps the fault rules as
    // they stood; the log and the counters are not put back.
    using Snapshot = RadioWorkings;
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    // A digest of the workings: equal digests, equal radios (what they hold,
    // are in the middle of and will do, the rules still to fire included),
    // whatever bytes brought each there. 128 bits, as two numbers.
    struct Digest {
        quint64 a = 0, b = 0;
        bool operator==(const Digest& o) const { return a == o.a && b == o.b; }
        bool operator!=(const Digest& o) const { return !(*this == o); }
    };
    Digest digest() const;

    // Who hears of every byte as it reaches the wire's fault rules (its
    // number among the bytes heard, before any rule touches it) and of every
    // answer as it is begun (its number and its bytes, before the wire's
    // rules touch them), with the radio's time: a checker that places faults
    // by these numbers. Called with the radio's lock held.
    struct WireEvent {
        bool toRadio = true;
        qint64 index = 0;   // the byte's number, or the answer's
        char byte = 0;      // the byte
        QByteArray bytes;   // the answer
        qint64 timeNs = 0;
    };
    void setWireWatcher(const std::function<void(const WireEvent&)>& watcher);

signals:
    void logged(const zn7sim::LogEntry& e);

private:
    void record(Port* from, const QByteArray& bytes, bool heard, int lineSpeed = -1);
    void noteUnits(const QByteArray& what, qint64 nowNs);
    void touchUnits() { m_unitHistory = digestMix(m_unitHistory, ++m_unitTouches); }
    void receiveByte(Port* from, char c);
    // One byte on its way in, as the wire's faults leave it: none, itself,
    // doubled or behind a foreign one.
    struct WireBytes {
        static constexpr int kMost = 4;
        char c[kMost];
        int n = 1;
        explicit WireBytes(char b) { c[0] = b; }
    };
    bool wireIn(WireBytes& bytes);
    bool deaf() const; // resetting(), the lock held
    void wireOut(qint64 answerIndex, QByteArray& answer);
    void powerCycle();
    void startReset(Mode after);
    void receiveMain(Port* from, char c);
    void receiveBoot(Port* from, char c);
    bool applyRxFaults(int pos, char& c) const;
    quint8 mcuByte(int address) const;
    void receiveBlockByte(Port* from, char c);
    void receiveDspByte(Port* from, char c);
    void beginTransmission(int block, const QString& unit);
    bool silenceAfter(int block, const QString& unit);
    bool rejects(int block, const QString& unit);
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

    // A plain recursive mutex: the radio takes it for every byte it hears.
    mutable std::recursive_mutex m_lock;
    QList<LogEntry> m_log;
    quint64 m_rxBytes = 0;
    quint64 m_txBytes = 0;
    QList<Port*> m_ports;
    QElapsedTimer m_clock;
    std::function<qint64()> m_timeSource; // the clock in ns, when not m_clock
    std::function<void(const WireEvent&)> m_wireWatcher;
    quint64 m_unitTouches = 0; // never put back: a touch is never taken for none
    quint64 m_unitsTaken = 0;
    QVector<quint32> m_writeCounts = QVector<quint32>(65536, 0);
};

// Hex pairs and checksums as the radio computes them.
QByteArray hexPair(int byte);
quint8 checksumOf(const QByteArray& bytes); // two's complement of the byte sum

} // namespace zn7sim

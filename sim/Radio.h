// The simulated ZN7 itself, seen from the radio's side of the link: it takes
// the bytes the transports receive, acts on the commands as the radio does,
// and answers through the port they came from, after the fault rules have had
// their say. Its state is guarded by one lock so tests may read and change it
// from their own thread while the radio runs in the simulator's thread.
#pragma once

#include "sim/SimTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>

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
};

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
    int speed() const;
    void setSpeed(int bps);
    bool pacing() const;
    void setPacing(bool on);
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

    QList<LogEntry> log() const;
    void clearLog();
    QList<FaultRule> faults() const;
    void addFault(const FaultRule& r);
    void clearFaults();

signals:
    void logged(const zn7sim::LogEntry& e);

private:
    void record(Port* from, const QByteArray& bytes, bool heard, int lineSpeed);
    void receiveMain(Port* from, char c);
    void receiveBoot(Port* from, char c);
    void command(Port* from, const QByteArray& cmd);
    QByteArray answerMain(const QByteArray& cmd);
    QByteArray answerBoot(const QByteArray& cmd);
    QByteArray readEeprom(const QByteArray& cmd) const;
    QByteArray writeEepromCommand(const QByteArray& cmd);
    void reply(Port* to, const QByteArray& cmd, QByteArray answer);

    mutable QRecursiveMutex m_lock;
    RadioData m_d;
    bool m_pacing = false;
    QByteArray m_pending;           // bytes of the command being received
    QList<LogEntry> m_log;
    QList<FaultRule> m_faults;
    QList<Port*> m_ports;
    QElapsedTimer m_clock;
};

// Hex pairs and checksums as the radio computes them.
QByteArray hexPair(int byte);
quint8 checksumOf(const QByteArray& bytes); // two's complement of the byte sum

} // namespace zn7sim

/*
 * Keeps a Radio on a thread of its own and lets callers on other threads reach it. Work that is
 * tied to that thread, such as making and deleting the radio and its transports, goes through
 * runInThread(), which blocks until it is done. Plain accessors call the radio directly, while
 * those for the settings, transceiver, terminal and clock go through withRadio(), which holds the
 * radio's lock around them. Saving and loading pass a RadioData between the radio and the state
 * file functions. The constructor starts the thread first, and the destructor deletes the radio
 * before it ends the thread.
 */
#include "sim/Simulator.h"

#include "sim/PtyTransport.h"
#include "sim/Radio.h"
#include "sim/StateFile.h"
#include "sim/SyncPort.h"
#include "sim/TcpTransport.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>

#include <sys/prctl.h>

namespace zn7sim {

// The thread gets no parent because the destructor deletes it by hand, after it has stopped. The
// radio gets none because moveToThread() refuses an object that has a parent.
Simulator::Simulator(QObject* parent) : QObject(parent), m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("zn7sim"));
    m_radio = new Radio;
    m_radio->moveToThread(m_thread);
    // The radio emits from its own thread and this object lives in its creator's, so Qt queues the
    // relay: entries arrive only while the creator's event loop runs. log() does not depend on
    // that.
    connect(m_radio, &Radio::logged, this, &Simulator::logged);
    // runInThread() needs this thread's event loop, so the start comes before the first call of
    // it. Timer slack belongs to the calling thread, hence the detour below; the value is in
    // nanoseconds, and 1 is the smallest that counts, since 0 would restore the default.
    m_thread->start();
    // The paced wire sleeps out the last stretch before a byte is due: the
    // system's default slack on such sleeps (50 us) would make every answer
    // late by as much.
    runInThread([] { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); });
}

// The order matters: the deletion is carried out by the thread's event loop, so quit() may only
// follow it, or the blocking call would wait for ever. wait() then makes sure the thread has ended
// before its QThread object is deleted. After the deletion nothing may use runInThread() again, as
// the radio is the object it posts to.
Simulator::~Simulator()
{
    // The transports are children of the radio: all go in the radio's thread.
    runInThread([this] {
        delete m_radio;
        m_radio = nullptr;
    });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

// Returns only after f has run, so callers can capture locals by reference and read the results
// straight afterwards.
void Simulator::runInThread(const std::function<void()>& f) const
{
    // A blocking queued call from the radio's thread to itself would wait for an event loop that
    // is busy waiting, so there f is called directly.
    if (QThread::currentThread() == m_thread)
        f();
    else
        QMetaObject::invokeMethod(m_radio, f, Qt::BlockingQueuedConnection);
}

// Once a listener exists, a further call returns true and ignores the port given. The transport is
// created inside the radio's thread because a QObject belongs to the thread that makes it and must
// share its parent's. A failed listen() deletes it and leaves m_tcp null, so a later call can try
// again.
bool Simulator::startTcp(quint16 port, QString* error)
{
    if (m_tcp) return true;
    bool ok = false;
    runInThread([&] {
        auto* t = new TcpTransport(m_radio, m_radio);
        ok = t->listen(port, error);
        if (ok) m_tcp = t;
        else delete t;
    });
    return ok;
}

// Works as startTcp() does: m_pty is set only when open() succeeds, and closePty() clears it,
// which is what lets a pty be opened anew.
bool Simulator::startPty(const QString& linkPath, QString* error)
{
    if (m_pty) return true;
    bool ok = false;
    runInThread([&] {
        auto* p = new PtyTransport(m_radio, m_radio);
        ok = p->open(linkPath, error);
        if (ok) m_pty = p;
        else delete p;
    });
    return ok;
}

SyncPort* Simulator::startSync()
{
    if (!m_sync)
        runInThread([this] { m_sync = new SyncPort(m_radio, m_radio); });
    return m_sync;
}

quint16 Simulator::tcpPort() const
{
    quint16 p = 0;
    if (m_tcp) runInThread([&] { p = m_tcp->port(); });
    return p;
}

void Simulator::closePty()
{
    if (!m_pty) return;
    // The pointer is cleared in the same blocking call that deletes the pty, so by the time this
    // returns ptyPath() is empty and startPty() makes a new one.
    runInThread([this] {
        delete m_pty;
        m_pty = nullptr;
    });
}

void Simulator::dropConnections()
{
    if (m_tcp) runInThread([this] { m_tcp->dropConnections(); });
}

QString Simulator::ptyPath() const { return m_pty ? m_pty->slavePath() : QString(); }
QString Simulator::ptyLink() const { return m_pty ? m_pty->linkPath() : QString(); }
int Simulator::ptyLineSpeed() const { return m_pty ? m_pty->lineSpeed() : 0; }

// The one-line accessors from here on call the radio with neither a change of thread nor a lock
// taken here, so any guarding has to sit inside Radio's own methods.
Mode Simulator::mode() const { return m_radio->mode(); }
void Simulator::setMode(Mode m) { m_radio->setMode(m); }
void Simulator::switchOffAndOn() { m_radio->switchOffAndOn(); }
int Simulator::speed() const { return m_radio->speed(); }
void Simulator::setSpeed(int bps) { m_radio->setSpeed(bps); }
int Simulator::mcuRevision() const { return m_radio->mcuRevision(); }
void Simulator::setMcuRevision(int r) { m_radio->setMcuRevision(r); }
int Simulator::dspRevision() const { return m_radio->dspRevision(); }
void Simulator::setDspRevision(int r) { m_radio->setDspRevision(r); }
QByteArray Simulator::optionModules() const { return m_radio->optionModules(); }
void Simulator::setOptionModules(const QByteArray& o) { m_radio->setOptionModules(o); }
void Simulator::setClockModule(bool fitted)
{
    QByteArray o = m_radio->optionModules();
    // The option string begins at character 3 of the "OM;" reply, so character 11 is index 11 - 3
    // = 8. The other positions go back as they were read.
    o[8] = fitted ? 'B' : '-';
    m_radio->setOptionModules(o);
}
char Simulator::model() const { return m_radio->model(); }
void Simulator::setModel(char c) { m_radio->setModel(c); }
quint16 Simulator::serialNumber() const { return m_radio->serialNumber(); }
void Simulator::setSerialNumber(quint16 n) { m_radio->setSerialNumber(n); }
QByteArray Simulator::eeprom() const { return m_radio->eeprom(); }
void Simulator::setEeprom(const QByteArray& image) { m_radio->setEeprom(image); }
QByteArray Simulator::eepromRange(int page, int offset, int count) const
{
    return m_radio->eepromRange(page, offset, count);
}
void Simulator::writeEeprom(int page, int offset, const QByteArray& bytes)
{
    m_radio->writeEeprom(page, offset, bytes);
}
QVector<quint32> Simulator::eepromWriteCounts() const { return m_radio->eepromWriteCounts(); }
quint32 Simulator::eepromWriteCount(int page, int offset) const
{
    // The masks keep the index within 0 to 65535: page 0x83 with offset 0xFA gives 0x83FA, and
    // page 0x183 wraps to the same cell.
    return m_radio->eepromWriteCounts().at((page & 0xFF) * 256 + (offset & 0xFF));
}
void Simulator::clearEepromWriteCounts() { m_radio->clearEepromWriteCounts(); }
void Simulator::setIgnoreEepromWrites(bool on) { m_radio->setIgnoreEepromWrites(on); }
bool Simulator::ignoreEepromWrites() const { return m_radio->ignoreEepromWrites(); }
char Simulator::autoInfo() const { return m_radio->autoInfo(); }
char Simulator::commandSet() const { return m_radio->commandSet(); }
char Simulator::textToTerminal() const { return m_radio->textToTerminal(); }
QByteArray Simulator::mcuMemory() const { return m_radio->mcuMemory(); }
void Simulator::setMcuMemory(const QByteArray& memory) { m_radio->setMcuMemory(memory); }
bool Simulator::mcuImageValid() const { return m_radio->mcuImageValid(); }
int Simulator::mcuBlocksAccepted() const { return m_radio->mcuBlocksAccepted(); }
QByteArray Simulator::dspFlash() const { return m_radio->dspFlash(); }
bool Simulator::dspLoadEnded() const { return m_radio->dspLoadEnded(); }
int Simulator::dspFramesAccepted() const { return m_radio->dspFramesAccepted(); }
void Simulator::setRevisionAfterMcuLoad(int r) { m_radio->setRevisionAfterMcuLoad(r); }
void Simulator::setRevisionAfterDspLoad(int r) { m_radio->setRevisionAfterDspLoad(r); }
void Simulator::setResetMs(int ms) { m_radio->setResetMs(ms); }
int Simulator::resetMs() const { return m_radio->resetMs(); }
bool Simulator::resetting() const { return m_radio->resetting(); }

// Runs f on the radio under its lock, its terminal's drain brought up to now.
template <class F> decltype(auto) Simulator::withRadio(F&& f) const
{
    // The result type is exactly that of f. The lambdas passed in return by value, so what leaves
    // here is a copy; one that returned a reference would let the caller touch the radio after the
    // lock is released. As the return type is deduced, this definition must stand above its users.
    return m_radio->locked([&]() -> decltype(auto) {
        m_radio->catchUp();
        return f(*m_radio);
    });
}

TransceiverSettings Simulator::transceiverSettings() const
{
    return withRadio([](Radio& r) { return r.settings(); });
}
void Simulator::setTransceiverSettings(const TransceiverSettings& s)
{
    withRadio([&](Radio& r) {
        r.settings() = s;
        // The band serves as an index into the bands, so it is forced into range: -3 becomes 0 and
        // anything too high becomes the last band. The other fields are stored as given.
        r.settings().band = std::clamp(s.band, 0, kBandCount - 1);
    });
}
void Simulator::setTxTest(bool on) { withRadio([&](Radio& r) { r.settings().txTest = on; }); }
void Simulator::setBandAvailable(int band, bool available)
{
    if (band < 0 || band >= kBandCount) return;
    withRadio([&](Radio& r) { r.settings().bands[size_t(band)].available = available; });
}
bool Simulator::keyed() const { return withRadio([](Radio& r) { return r.transceiver().keyed(); }); }
bool Simulator::tuning() const { return withRadio([](Radio& r) { return r.transceiver().tuning(); }); }
void Simulator::setTune(bool on)
{
    withRadio([&](Radio& r) { r.transceiver().setTune(on, r.elapsedMs(), "api"); });
}
int Simulator::menuEntry() const { return withRadio([](Radio& r) { return r.transceiver().menuEntry(); }); }
QList<KeyEvent> Simulator::keyTimeline() const
{
    return withRadio([](Radio& r) { return r.transceiver().timeline(); });
}
void Simulator::clearKeyTimeline() { withRadio([](Radio& r) { r.transceiver().clearTimeline(); }); }
qint64 Simulator::longestKeyedMs() const
{
    return withRadio([](Radio& r) { return r.transceiver().longestKeyedMs(r.elapsedMs()); });
}
void Simulator::setPowerProfile(int band, const PowerProfile& p)
{
    withRadio([&](Radio& r) { r.transceiver().setPowerProfile(band, p); });
}
void Simulator::setSwr(int band, int swrTimesTen, int antenna)
{
    // The transceiver takes the antenna before the SWR, the reverse of this method's order. Both
    // are ints, so the compiler would not notice a swap.
    withRadio([&](Radio& r) { r.transceiver().setSwr(band, antenna, swrTimesTen); });
}

DataMode Simulator::dataMode() const { return withRadio([](Radio& r) { return r.terminalSettings().mode; }); }
void Simulator::setDataMode(DataMode m) { withRadio([&](Radio& r) { r.terminalSettings().mode = m; }); }
double Simulator::charsPerSecond(DataMode m) const
{
    return withRadio([&](Radio& r) { return r.terminalSettings().charsPerSecond[size_t(int(m))]; });
}
void Simulator::setCharsPerSecond(DataMode m, double cps)
{
    // A negative rate becomes 0, which means each character takes its own time.
    withRadio([&](Radio& r) { r.terminalSettings().charsPerSecond[size_t(int(m))] = std::max(0.0, cps); });
}
double Simulator::cwWpm() const { return withRadio([](Radio& r) { return r.terminalSettings().wpm; }); }
void Simulator::setCwWpm(double wpm)
{
    // The floor of 1 keeps the speed above zero, where a character would have no finite length.
    withRadio([&](Radio& r) { r.terminalSettings().wpm = std::max(1.0, wpm); });
}
void Simulator::setRttyBaud(double baud, double stopBits)
{
    // Both values change under one hold of the lock, so the terminal cannot run with a new speed
    // and an old stop length.
    withRadio([&](Radio& r) {
        r.terminalSettings().rttyBaud = std::max(1.0, baud);
        r.terminalSettings().rttyStopBits = std::max(1.0, stopBits);
    });
}
bool Simulator::terminalPaused() const { return withRadio([](Radio& r) { return r.terminal().paused(); }); }
void Simulator::setTerminalPaused(bool on)
{
    withRadio([&](Radio& r) { r.terminal().setPaused(on, r.elapsedNs()); });
}
QByteArray Simulator::stepTerminal(int n)
{
    return withRadio([&](Radio& r) {
        return r.terminal().step(n, r.terminalSettings(), r.elapsedNs(), r.transceiver());
    });
}
QByteArray Simulator::terminalWaiting() const { return withRadio([](Radio& r) { return r.terminal().waiting(); }); }
QByteArray Simulator::terminalSent() const { return withRadio([](Radio& r) { return r.terminal().sent(); }); }
void Simulator::clearTerminalSent() { withRadio([](Radio& r) { r.terminal().clearSent(); }); }
int Simulator::injectReceived(const QByteArray& text)
{
    return withRadio([&](Radio& r) { return r.terminal().inject(text); });
}
QByteArray Simulator::receivedPending() const
{
    return withRadio([](Radio& r) { return r.terminal().receivedPending(); });
}
void Simulator::setTerminalHangMs(int ms) { withRadio([&](Radio& r) { r.terminal().setHangMs(ms); }); }

QTime Simulator::clockTime() const
{
    // The clock is handed the radio's elapsed time at each reading and setting, so it follows
    // whatever drives that time, a SyncPort included.
    return withRadio([](Radio& r) { return r.radioClock().time(r.elapsedMs()); });
}
void Simulator::setClockTime(const QTime& t)
{
    withRadio([&](Radio& r) { r.radioClock().setTime(t, r.elapsedMs()); });
}
bool Simulator::clockManual() const { return withRadio([](Radio& r) { return r.radioClock().manual(); }); }
void Simulator::setClockManual(bool on)
{
    withRadio([&](Radio& r) { r.radioClock().setManual(on, r.elapsedMs()); });
}
void Simulator::advanceClock(qint64 ms) { withRadio([&](Radio& r) { r.radioClock().advance(ms); }); }

bool Simulator::pacing() const { return m_radio->pacing(); }
void Simulator::setPacing(bool on) { m_radio->setPacing(on); }
LoneSemicolon Simulator::loneSemicolon() const { return m_radio->loneSemicolon(); }
void Simulator::setLoneSemicolon(LoneSemicolon a) { m_radio->setLoneSemicolon(a); }

QList<LogEntry> Simulator::log() const { return m_radio->log(); }
QList<QByteArray> Simulator::commands() const
{
    QList<QByteArray> out;
    for (const LogEntry& e : m_radio->log())
        if (e.heard) out << e.bytes;
    return out;
}
void Simulator::clearLog() { m_radio->clearLog(); }
quint64 Simulator::bytesReceived() const { return m_radio->bytesReceived(); }
quint64 Simulator::bytesAnswered() const { return m_radio->bytesAnswered(); }
qint64 Simulator::answersSent() const { return m_radio->answersSent(); }
qint64 Simulator::wireBytesHeard() const { return m_radio->wireBytesHeard(); }
QList<FaultRule> Simulator::faults() const { return m_radio->faults(); }
void Simulator::addFault(const FaultRule& r) { m_radio->addFault(r); }
void Simulator::clearFaults() { m_radio->clearFaults(); }

bool Simulator::saveState(const QString& path, QString* error) const
{
    return writeStateFile(path, m_radio->data(), error);
}

QByteArray Simulator::stateJson() const
{
    return stateToJson(m_radio->data());
}

bool Simulator::loadState(const QString& path, QString* error)
{
    // Starting from the radio's present data lets a file that lacks some keys leave those values
    // alone. setData() is reached only when the whole file was accepted, so a bad file changes
    // nothing in the radio.
    RadioData d = m_radio->data();
    if (!readStateFile(path, &d, error)) return false;
    m_radio->setData(d);
    return true;
}

} // namespace zn7sim

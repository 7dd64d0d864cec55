#include "sim/Simulator.h"

#include "sim/PtyTransport.h"
#include "sim/Radio.h"
#include "sim/StateFile.h"
#include "sim/TcpTransport.h"

#include <QMetaObject>
#include <QThread>

namespace zn7sim {

Simulator::Simulator(QObject* parent) : QObject(parent), m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("zn7sim"));
    m_radio = new Radio;
    m_radio->moveToThread(m_thread);
    connect(m_radio, &Radio::logged, this, &Simulator::logged);
    m_thread->start();
}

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

void Simulator::runInThread(const std::function<void()>& f) const
{
    if (QThread::currentThread() == m_thread)
        f();
    else
        QMetaObject::invokeMethod(m_radio, f, Qt::BlockingQueuedConnection);
}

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

quint16 Simulator::tcpPort() const
{
    quint16 p = 0;
    if (m_tcp) runInThread([&] { p = m_tcp->port(); });
    return p;
}

QString Simulator::ptyPath() const { return m_pty ? m_pty->slavePath() : QString(); }
QString Simulator::ptyLink() const { return m_pty ? m_pty->linkPath() : QString(); }
int Simulator::ptyLineSpeed() const { return m_pty ? m_pty->lineSpeed() : 0; }

Mode Simulator::mode() const { return m_radio->mode(); }
void Simulator::setMode(Mode m) { m_radio->setMode(m); }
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

bool Simulator::pacing() const { return m_radio->pacing(); }
void Simulator::setPacing(bool on) { m_radio->setPacing(on); }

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
QList<FaultRule> Simulator::faults() const { return m_radio->faults(); }
void Simulator::addFault(const FaultRule& r) { m_radio->addFault(r); }
void Simulator::clearFaults() { m_radio->clearFaults(); }

bool Simulator::saveState(const QString& path, QString* error) const
{
    return writeStateFile(path, m_radio->data(), error);
}

bool Simulator::loadState(const QString& path, QString* error)
{
    RadioData d = m_radio->data();
    if (!readStateFile(path, &d, error)) return false;
    m_radio->setData(d);
    return true;
}

} // namespace zn7sim

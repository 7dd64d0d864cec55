#include "link/DataIO.h"

#include "app/core/App.h"
#include "app/core/Globals.h"
#include "link/OperationReport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <termios.h>

namespace {
DataIO* g_instance = nullptr;
}

DataIO& DataIO::instance()
{
    Q_ASSERT(g_instance);
    return *g_instance;
}
bool DataIO::hasInstance() { return g_instance != nullptr; }
void DataIO::setInstance(DataIO* io) { g_instance = io; }

DataIO::DataIO(QSerialPort* serial, QTcpSocket* socket) : m_serial(serial), m_socket(socket) {}

int DataIO::bitsPerSecond(int code)
{
    switch (code) {
    case 6: return 4800;
    case 8: return 9600;
    case 10: return 19200;
    case 12: return 38400;
    default: return 0;
    }
}

int DataIO::codeFor(int bps)
{
    switch (bps) {
    case 4800: return 6;
    case 9600: return 8;
    case 19200: return 10;
    case 38400: return 12;
    default: return 0;
    }
}

// The number shown after "Socket Error: ". Qt numbers a refused connection 0,
// which reads as "no error"; the system's own error numbers say what happened.
int DataIO::socketErrorCode(int qtError)
{
    switch (QAbstractSocket::SocketError(qtError)) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    default: return 1000 + (qtError < 0 ? 99 : qtError);
    }
}

bool DataIO::IsOpen() const
{
    if (Globals::m_Networked)
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    return m_serial && m_serial->isOpen();
}

void DataIO::pull(int ms)
{
    QElapsedTimer waited;
    waited.start();
    bool arrived = false;
    if (Globals::m_Networked) {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            if (m_socket->bytesToWrite() > 0)
                m_socket->waitForBytesWritten(0);
            arrived = m_socket->waitForReadyRead(ms);
        }
    } else {
        if (m_serial && m_serial->isOpen()) {
            if (m_serial->bytesToWrite() > 0)
                m_serial->waitForBytesWritten(0);
            arrived = m_serial->waitForReadyRead(ms);
        }
    }
    // A port whose device has gone (a USB adapter pulled out) fails its wait
    // at once; the time still passes, so the callers' polls do not spin.
    const qint64 left = ms - waited.elapsed();
    if (!arrived && left > 0)
        QThread::msleep(quint64(left));
}

bool DataIO::linkLost() const
{
    if (Globals::m_Networked)
        return !m_socket || m_socket->state() != QAbstractSocket::ConnectedState;
    return !m_serial || !m_serial->isOpen() || m_serial->error() == QSerialPort::ResourceError;
}

bool DataIO::Await(const std::function<bool()>& done, int boundMs, Wait how, int lookMs)
{
    m_cancelled = false;
    lookMs = qMax(1, lookMs);
    m_lastEnd = how == Wait::LinkOnly ? awaitOnLink(done, boundMs, lookMs)
                                      : awaitRunningEvents(done, boundMs, lookMs);
    return m_lastEnd == WaitEnd::Done;
}

void DataIO::Pause(int ms, Wait how)
{
    m_cancelled = false;
    if (ms > 0) {
        m_lastEnd = how == Wait::LinkOnly ? awaitOnLink(nullptr, ms, kLookMs)
                                          : awaitRunningEvents(nullptr, ms, kLookMs);
        return;
    }
    if (how == Wait::LinkOnly) {
        pull();
    } else {
        App::PumpScope scope;
        QCoreApplication::processEvents();
    }
    m_lastEnd = m_cancelled ? WaitEnd::Cancelled : WaitEnd::TimedOut;
}

void DataIO::CancelWait()
{
    m_cancelled = true;
    if (m_waitLoop)
        m_waitLoop->quit();
}

// No handler runs: the port's or socket's own wait, a look at a time,
// until the condition holds or the time is up. Without a condition (a
// pause) neither arriving bytes nor a lost link shorten it.
WaitEnd DataIO::awaitOnLink(const std::function<bool()>& done, int boundMs, int lookMs)
{
    const QDeadlineTimer deadline(qMax(0, boundMs), Qt::PreciseTimer);
    for (;;) {
        if (done && done())
            return WaitEnd::Done;
        if (m_cancelled)
            return WaitEnd::Cancelled;
        if (done && linkLost())
            return WaitEnd::LinkLost;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return WaitEnd::TimedOut;
        pull(int(qMin<qint64>(left, lookMs)));
    }
}

// A local event loop for each look, ended by a precise timer, a lost link or
// CancelWait(); it counts as a pump, so the radio-busy guard refuses any
// handler it runs that would start another exchange.
WaitEnd DataIO::awaitRunningEvents(const std::function<bool()>& done, int boundMs, int lookMs)
{
    const QDeadlineTimer deadline(qMax(0, boundMs), Qt::PreciseTimer);
    App::PumpScope scope;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection gone;
    if (m_socket && Globals::m_Networked && done)
        gone = QObject::connect(m_socket, &QAbstractSocket::disconnected, &loop,
                                &QEventLoop::quit);

    QEventLoop* outer = m_waitLoop;
    m_waitLoop = &loop;
    WaitEnd end = WaitEnd::TimedOut;
    for (;;) {
        if (done && done()) {
            end = WaitEnd::Done;
            break;
        }
        if (m_cancelled) {
            end = WaitEnd::Cancelled;
            break;
        }
        if (done && linkLost()) {
            end = WaitEnd::LinkLost;
            break;
        }
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        look.start(int(qMin<qint64>(left, lookMs)));
        loop.exec();
    }
    m_waitLoop = outer;
    QObject::disconnect(gone);
    return end;
}

void DataIO::Write(const QByteArray& bytes)
{
    if (Globals::m_Networked) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return; // dropped: the caller's own wait for a reply runs out
        m_socket->write(bytes);
        m_socket->flush();
    } else if (m_serial) {
        m_serial->write(bytes);
        m_serial->flush();
    }
}

static void applySerialSettings(QSerialPort* port, const DataIO& io)
{
    port->setPortName(io.SerialPort);
    const int bps = DataIO::bitsPerSecond(io.Baud);
    if (bps)
        port->setBaudRate(bps);
}

bool DataIO::Open(OperationReport& report)
{
    if (Globals::m_Networked) {
        if (!m_socket)
            return false;
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        m_socket->connectToHost(Globals::m_IP, quint16(Globals::m_PortNum));
        bool ok = m_socket->waitForConnected(kConnectTimeoutMs);
        if (ok) {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return true;
        }
        const int code = socketErrorCode(int(m_socket->error()));
        m_socket->abort();
        report.failure(QStringLiteral("RS232 Server not found on ") + Globals::m_IP + ':'
                       + QString::number(Globals::m_PortNum) + '\n'
                       + QStringLiteral("Socket Error: ") + QString::number(code));
        return false;
    }
    if (!m_serial)
        return false;
    if (m_serial->isOpen())
        m_serial->close();
    applySerialSettings(m_serial, *this);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_serial->open(QIODevice::ReadWrite))
        return false;
    // Modem lines are best effort: a pseudo-terminal has none.
    m_serial->setDataTerminalReady(false);
    m_serial->setRequestToSend(RequestToSend);
    m_serial->clearError();
    return true;
}

void DataIO::Close()
{
    if (Globals::m_Networked) {
        if (m_socket)
            m_socket->abort();
    } else if (m_serial && m_serial->isOpen()) {
        m_serial->close();
    }
}

void DataIO::Flush()
{
    if (Globals::m_Networked) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->flush();
        pull();
        m_socket->readAll();
    } else {
        if (!m_serial || !m_serial->isOpen())
            return;
        m_serial->flush();
        pull();
        m_serial->readAll();
    }
}

QByteArray DataIO::ReadAll()
{
    pull();
    if (Globals::m_Networked) {
        if (!m_socket)
            return {};
        QByteArray b = m_socket->readAll();
        m_socket->flush();
        return b;
    }
    return m_serial && m_serial->isOpen() ? m_serial->readAll() : QByteArray();
}

QByteArray DataIO::LookAhead()
{
    pull();
    QIODevice* d = Globals::m_Networked ? static_cast<QIODevice*>(m_socket)
                                        : static_cast<QIODevice*>(m_serial);
    if (!d || !d->isOpen())
        return {};
    return d->peek(d->bytesAvailable());
}

void DataIO::XmitWait()
{
    if (Globals::m_Networked || !m_serial || !m_serial->isOpen())
        return;
    while (m_serial->bytesToWrite() > 0) {
        if (!m_serial->waitForBytesWritten(1000))
            break;
    }
    const int fd = int(m_serial->handle());
    if (fd >= 0)
        ::tcdrain(fd);
}

void DataIO::Reset()
{
    if (Globals::m_Networked || !m_serial)
        return;
    m_serial->setRequestToSend(RequestToSend);
    const int bps = bitsPerSecond(Baud);
    if (bps)
        m_serial->setBaudRate(bps);
    m_serial->clearError();
}

QByteArray DataIO::Read(int count)
{
    pull();
    if (Globals::m_Networked) {
        if (!m_socket)
            return {};
        QByteArray b = m_socket->read(count);
        m_socket->flush();
        return b;
    }
    return m_serial && m_serial->isOpen() ? m_serial->read(count) : QByteArray();
}

int DataIO::BytesAvailable()
{
    pull();
    QIODevice* d = Globals::m_Networked ? static_cast<QIODevice*>(m_socket)
                                        : static_cast<QIODevice*>(m_serial);
    return d && d->isOpen() ? int(d->bytesAvailable()) : 0;
}

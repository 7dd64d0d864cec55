#include "link/DataIO.h"

#include "base/App.h"
#include "base/Globals.h"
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
#include <poll.h>
#include <termios.h>

namespace {
DataIO* g_instance = nullptr;
DataIO::Announcer g_announcer;

void announce(DataIO::Event event, const QString& line = QString())
{
    if (g_announcer)
        g_announcer(event, line);
}
} // namespace

void DataIO::setAnnouncer(const Announcer& announcer) { g_announcer = announcer; }

DataIO& DataIO::instance()
{
    Q_ASSERT(g_instance);
    return *g_instance;
}
bool DataIO::hasInstance() { return g_instance != nullptr; }
void DataIO::setInstance(DataIO* io) { g_instance = io; }

qint64 LinkClock::nowNs()
{
    if (g_instance && g_instance->peer())
        return g_instance->peer()->nowNs();
    static const QElapsedTimer monotonic = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return monotonic.nsecsElapsed();
}

void DataIO::setPeer(LinkPeer* peer)
{
    m_peer = peer;
    m_peerOpen = false;
    m_peerIn.clear();
    m_peerBacklog.clear();
}

DataIO::DataIO(QSerialPort* serial, QTcpSocket* socket) : m_serial(serial), m_socket(socket)
{
    if (m_serial) {
        m_serial->setReadBufferSize(kReadBufferBytes);
        // A device that has gone reports an error again on every turn of the
        // event loop while the port stays open (not always as a resource
        // error): the hung-up line says it is gone, and the loss closes it.
        m_connections << QObject::connect(
            m_serial, &QSerialPort::errorOccurred, m_serial,
            [this](QSerialPort::SerialPortError e) {
                if (e != QSerialPort::NoError && m_serial->isOpen() && !m_closing
                    && serialHungUp(0))
                    lose(m_serial, QStringLiteral("Lost the serial port ") + m_openDevice);
            });
    }
    if (m_socket) {
        m_socket->setReadBufferSize(kReadBufferBytes);
        m_connections << QObject::connect(m_socket, &QAbstractSocket::disconnected, m_socket, [this] {
            if (!m_closing)
                lose(m_socket, QStringLiteral("Lost the connection to the RS232 Server on ") + m_openAddress);
        });
    }
}

DataIO::~DataIO()
{
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
}

void DataIO::lose(QIODevice* device, const QString& what)
{
    m_wasLost = true;
    ++m_losses;
    m_closing = true;
    if (device == m_serial)
        m_serial->close();
    else
        m_socket->abort();
    m_closing = false;
    if (m_waitLoop)
        m_waitLoop->quit();
    // Told from the event loop: the loss may be noticed inside a wait that
    // must run no handler.
    QTimer::singleShot(0, device, [what] { announce(Event::Lost, what); });
}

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

// The number shown after "Socket Error: " is the system's error number where
// one system error is known to be behind Qt's, and its words are the
// system's meaning of that number: "113" is "no route to host" wherever it
// is read. Qt folds several system errors into one (NetworkError is an
// unreachable host, an unreachable network, a time-out ...) and tells them
// apart only in its text, so that text picks the number. A failure the
// system gives no number for (a name no resolver knows, a connection the
// server closed) gets one of our own, from 1000 up, beyond any system
// error number, with its own words.
DataIO::SocketErrorText DataIO::socketError(int qtError, const QString& socketText)
{
    struct Known {
        int number;
        const char* words;
    };
    const auto system = [](int number, const char* words) {
        return SocketErrorText{number, QString::fromLatin1(words)};
    };
    switch (QAbstractSocket::SocketError(qtError)) {
    case QAbstractSocket::ConnectionRefusedError: return system(ECONNREFUSED, "connection refused");
    case QAbstractSocket::SocketAccessError: return system(EACCES, "permission denied");
    // Our own bound on the connect ran out: the connection timed out.
    case QAbstractSocket::SocketTimeoutError: return system(ETIMEDOUT, "connection timed out");
    case QAbstractSocket::AddressInUseError: return system(EADDRINUSE, "address already in use");
    case QAbstractSocket::NetworkError: {
        static const struct {
            const char* qtText;
            Known said;
        } kNetwork[] = {
            {"Host unreachable", {EHOSTUNREACH, "no route to host"}},
            {"Network unreachable", {ENETUNREACH, "network is unreachable"}},
            {"Connection timed out", {ETIMEDOUT, "connection timed out"}},
            {"Address already in use", {EADDRINUSE, "address already in use"}},
        };
        for (const auto& n : kNetwork) {
            if (socketText.compare(QLatin1String(n.qtText), Qt::CaseInsensitive) == 0)
                return system(n.said.number, n.said.words);
        }
        break;
    }
    case QAbstractSocket::HostNotFoundError:
        return {1000 + qtError, QStringLiteral("host not found")};
    case QAbstractSocket::RemoteHostClosedError:
        return {1000 + qtError, QStringLiteral("connection closed by the server")};
    default:
        break;
    }
    // No system number is known: ours, with the socket's own words.
    return {1000 + (qtError < 0 ? 99 : qtError), socketText.toLower()};
}

bool DataIO::IsOpen() const
{
    if (m_peer)
        return m_peerOpen;
    if (Globals::m_Networked)
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    return m_serial && m_serial->isOpen();
}

// Sends what is written and takes in what has arrived, waiting up to ms for
// bytes; returns at the first arrival, true when new bytes came.
bool DataIO::pull(int ms)
{
    if (m_peer)
        return pullPeer(m_peer->nowNs());
    if (Globals::m_Networked) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (m_socket->bytesToWrite() > 0)
            m_socket->waitForBytesWritten(0);
        const qint64 before = m_socket->bytesAvailable();
        m_socket->waitForReadyRead(ms); // a dropped connection is reported in here
        return m_socket->state() == QAbstractSocket::ConnectedState
               && m_socket->bytesAvailable() > before;
    }
    if (!m_serial || !m_serial->isOpen())
        return false;
    if (m_serial->bytesToWrite() > 0)
        m_serial->waitForBytesWritten(0);
    const qint64 before = m_serial->bytesAvailable();
    // The port's own wait does not notice a device that has gone (it sees
    // neither data nor an error, and turns until its time is up): the line
    // is watched here, and a hang-up is the device going away.
    bool readable = false;
    if (serialHungUp(ms, &readable)) {
        lose(m_serial, QStringLiteral("Lost the serial port ") + m_openDevice);
        return false;
    }
    if (readable)
        m_serial->waitForReadyRead(0); // the port takes in what is there
    return m_serial->isOpen() && m_serial->bytesAvailable() > before;
}

// Waits up to ms for the open serial line to have input; true when it has
// hung up instead (its device is gone).
bool DataIO::serialHungUp(int ms, bool* readable) const
{
    pollfd line{int(m_serial->handle()), POLLIN, 0};
    const int ready = ::poll(&line, 1, qMax(0, ms));
    if (ready > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    if (readable)
        *readable = ready > 0;
    return false;
}

// One look: takes bytes in for the whole of ms, unless the link is lost
// meanwhile or, with untilArrival, new bytes have come (a wait then asks its
// condition at once). A link that is down or a full read buffer ends the
// port's own wait at once; the rest of the look still passes, so the callers'
// polls never spin.
void DataIO::takeInFor(int ms, bool untilArrival)
{
    const QDeadlineTimer look(qMax(0, ms), Qt::PreciseTimer);
    const int losses = m_losses;
    for (;;) {
        const qint64 left = look.remainingTimeNSecs();
        if (left <= 0 || m_losses != losses)
            return;
        if (pull(int((left + 999999) / 1000000))) {
            if (untilArrival)
                return;
        } else {
            const qint64 rest = look.remainingTimeNSecs();
            if (rest > 0 && m_losses == losses)
                QThread::usleep(quint64((rest + 999) / 1000));
            return;
        }
    }
}

bool DataIO::linkLost() const
{
    if (m_peer)
        return !m_peerOpen;
    if (Globals::m_Networked)
        return !m_socket || m_socket->state() != QAbstractSocket::ConnectedState;
    return !m_serial || !m_serial->isOpen();
}

bool DataIO::Await(const std::function<bool()>& done, int boundMs, Wait how, int lookMs)
{
    m_cancelled = false;
    lookMs = qMax(1, lookMs);
    if (m_peer)
        m_lastEnd = awaitPeer(done, boundMs, lookMs);
    else
        m_lastEnd = how == Wait::LinkOnly ? awaitOnLink(done, boundMs, lookMs)
                                          : awaitRunningEvents(done, boundMs, lookMs);
    return m_lastEnd == WaitEnd::Done;
}

void DataIO::Pause(int ms, Wait how)
{
    m_cancelled = false;
    if (m_peer) {
        // No event runs on this route: nothing can cancel the pause.
        if (ms > 0)
            m_lastEnd = awaitPeer(nullptr, ms, kLookMs);
        else {
            pull();
            m_lastEnd = WaitEnd::TimedOut;
        }
        return;
    }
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

namespace {
int msUpTo(qint64 ns, int most) { return int(qMin<qint64>((ns + 999999) / 1000000, most)); }
} // namespace

// No handler runs: the port's or socket's own wait, until the condition
// holds or the time is up; the condition is asked when bytes arrive and
// after each look. Without a condition (a pause) arriving bytes do not
// shorten it, and neither does a link that was already down when it began.
WaitEnd DataIO::awaitOnLink(const std::function<bool()>& done, int boundMs, int lookMs)
{
    const QDeadlineTimer deadline(qMax(0, boundMs), Qt::PreciseTimer);
    const int losses = m_losses;
    for (;;) {
        // The time is judged before the condition looks at the link: a
        // reply that came within the bound is seen, however late this
        // thread got to look (a busy machine).
        const bool over = deadline.hasExpired();
        if (done && done())
            return WaitEnd::Done;
        if (m_cancelled)
            return WaitEnd::Cancelled;
        if (m_losses != losses || (done && linkLost()))
            return WaitEnd::LinkLost;
        if (over)
            return WaitEnd::TimedOut;
        const qint64 left = deadline.remainingTimeNSecs();
        if (left > 0)
            takeInFor(msUpTo(left, lookMs), bool(done));
    }
}

// A local event loop for each look, ended by a precise timer, arriving bytes
// (when there is a condition to ask), a lost link or CancelWait(); it counts
// as a pump, so the radio-busy guard refuses any handler it runs that would
// start another exchange.
WaitEnd DataIO::awaitRunningEvents(const std::function<bool()>& done, int boundMs, int lookMs)
{
    const QDeadlineTimer deadline(qMax(0, boundMs), Qt::PreciseTimer);
    const int losses = m_losses;
    App::PumpScope scope;
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The port announces what it has taken in from the line: the condition
    // is asked then, not only when the look is over.
    QMetaObject::Connection arrival;
    QIODevice* device = Globals::m_Networked ? static_cast<QIODevice*>(m_socket)
                                             : static_cast<QIODevice*>(m_serial);
    if (done && device)
        arrival = QObject::connect(device, &QIODevice::readyRead, &loop, &QEventLoop::quit);

    QEventLoop* outer = m_waitLoop;
    m_waitLoop = &loop;
    WaitEnd end = WaitEnd::TimedOut;
    for (;;) {
        const bool over = deadline.hasExpired(); // judged before the look, as above
        if (done && done()) {
            end = WaitEnd::Done;
            break;
        }
        if (m_cancelled) {
            end = WaitEnd::Cancelled;
            break;
        }
        if (m_losses != losses || (done && linkLost())) {
            end = WaitEnd::LinkLost;
            break;
        }
        if (over)
            break;
        const qint64 left = deadline.remainingTimeNSecs();
        if (left > 0) {
            look.start(msUpTo(left, lookMs));
            loop.exec();
        }
    }
    QObject::disconnect(arrival);
    m_waitLoop = outer;
    return end;
}

void DataIO::Write(const QByteArray& bytes)
{
    if (m_peer) {
        if (m_peerOpen)
            m_peer->write(bytes);
        return;
    }
    if (Globals::m_Networked) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return; // dropped: the caller's own wait for a reply runs out
        m_socket->write(bytes);
        m_socket->flush();
    } else if (m_serial && m_serial->isOpen()) {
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
    // A link that was lost stays lost until it opens again: a failed try
    // (the device still away) must leave Test Communications reopening it.
    m_openError.clear();
    if (m_peer) {
        if (Globals::m_Networked) {
            m_openAddress = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
            m_peer->setLineSpeed(0);
        } else {
            m_openDevice = SerialPort;
            m_peer->setLineSpeed(bitsPerSecond(Baud));
        }
        m_peerOpen = true;
        m_peerIn.clear();
        m_wasLost = false;
        announce(Event::Opened);
        return true;
    }
    if (Globals::m_Networked) {
        if (!m_socket)
            return false;
        if (m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_closing = true;
            m_socket->abort();
            m_closing = false;
        }
        m_openAddress = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
        m_socket->connectToHost(Globals::m_IP, quint16(Globals::m_PortNum));
        bool ok = m_socket->waitForConnected(kConnectTimeoutMs);
        if (ok) {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_wasLost = false;
            announce(Event::Opened);
            return true;
        }
        const SocketErrorText said = socketError(int(m_socket->error()), m_socket->errorString());
        m_socket->abort();
        report.failure(QStringLiteral("RS232 Server not found on ") + Globals::m_IP + ':'
                       + QString::number(Globals::m_PortNum) + '\n'
                       + QStringLiteral("Socket Error: ") + QString::number(said.number)
                       + (said.words.isEmpty() ? QString()
                                               : QStringLiteral(" (") + said.words + ')'));
        return false;
    }
    if (!m_serial)
        return false;
    if (m_serial->isOpen()) {
        m_closing = true;
        m_serial->close();
        m_closing = false;
    }
    applySerialSettings(m_serial, *this);
    m_openDevice = SerialPort;
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        m_openError = m_serial->errorString();
        return false;
    }
    // Modem lines are best effort: a pseudo-terminal has none.
    m_serial->setDataTerminalReady(false);
    m_serial->setRequestToSend(RequestToSend);
    m_serial->clearError();
    m_wasLost = false;
    announce(Event::Opened);
    return true;
}

void DataIO::Close()
{
    const bool wasOpen = IsOpen();
    m_wasLost = false;
    m_closing = true;
    if (m_peer) {
        m_peerOpen = false;
    } else if (Globals::m_Networked) {
        if (m_socket)
            m_socket->abort();
    } else if (m_serial && m_serial->isOpen()) {
        m_serial->close();
    }
    m_closing = false;
    if (wasOpen)
        announce(Event::Closed);
}

void DataIO::Flush()
{
    if (m_peer) {
        if (!m_peerOpen)
            return;
        pull();
        m_peerIn.clear();
        return;
    }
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
    if (m_peer) {
        QByteArray b;
        b.swap(m_peerIn);
        return b;
    }
    if (Globals::m_Networked) {
        if (!m_socket || !m_socket->isOpen())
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
    if (m_peer)
        return m_peerIn;
    QIODevice* d = Globals::m_Networked ? static_cast<QIODevice*>(m_socket)
                                        : static_cast<QIODevice*>(m_serial);
    if (!d || !d->isOpen())
        return {};
    return d->peek(d->bytesAvailable());
}

void DataIO::XmitWait()
{
    // A peer has every byte handed over as soon as it is written.
    if (m_peer || Globals::m_Networked || !m_serial || !m_serial->isOpen())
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
    if (m_peer) {
        if (m_peerOpen && !Globals::m_Networked)
            m_peer->setLineSpeed(bitsPerSecond(Baud));
        return;
    }
    if (Globals::m_Networked || !m_serial)
        return;
    if (m_serial->isOpen()) // the port takes the line's state only while open
        m_serial->setRequestToSend(RequestToSend);
    const int bps = bitsPerSecond(Baud);
    if (bps)
        m_serial->setBaudRate(bps);
    m_serial->clearError();
}

QByteArray DataIO::Read(int count)
{
    pull();
    if (m_peer) {
        const QByteArray b = m_peerIn.left(qMax(0, count));
        m_peerIn.remove(0, b.size());
        return b;
    }
    if (Globals::m_Networked) {
        if (!m_socket || !m_socket->isOpen())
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
    if (m_peer)
        return int(m_peerIn.size());
    QIODevice* d = Globals::m_Networked ? static_cast<QIODevice*>(m_socket)
                                        : static_cast<QIODevice*>(m_serial);
    return d && d->isOpen() ? int(d->bytesAvailable()) : 0;
}

// ------------------------------------------------------------ the peer's route

// Brings the peer to toNs and takes in what reached the program; true when
// the bytes held grew. What the read buffer cannot hold waits its turn, as it
// would in the system's buffer behind a port.
bool DataIO::pullPeer(qint64 toNs)
{
    if (!m_peerOpen)
        return false;
    const qint64 before = m_peerIn.size();
    m_peerBacklog += m_peer->advanceTo(qMax(toNs, m_peer->nowNs()));
    const int room = kReadBufferBytes - int(m_peerIn.size());
    if (room > 0 && !m_peerBacklog.isEmpty()) {
        m_peerIn += m_peerBacklog.left(room);
        m_peerBacklog.remove(0, qMin(room, int(m_peerBacklog.size())));
    }
    return m_peerIn.size() > before;
}

// One look on the peer's route: the clock moves on from one thing reaching
// either end to the next until endNs, or (untilArrival) until bytes reach
// the program, so that a wait asks its condition then.
void DataIO::takeInFromPeer(qint64 endNs, bool untilArrival)
{
    for (;;) {
        const qint64 now = m_peer->nowNs();
        if (pullPeer(now) && untilArrival)
            return;
        if (now >= endNs || !m_peerOpen)
            break;
        const qint64 next = m_peer->nextEventNs();
        // An event the peer has not done by now would never be done: the
        // look then runs to its end.
        const qint64 to = next > now && next < endNs ? next : endNs;
        if (pullPeer(to) && untilArrival)
            return;
        if (to >= endNs)
            break;
    }
    // A link closed under the look still lets its time pass.
    if (m_peer->nowNs() < endNs)
        m_peer->advanceTo(endNs);
}

// The peer's waits keep the policy of the real ones, bound and looks alike:
// the time is judged before the condition looks at the link, the condition
// is asked at once, as bytes arrive and after each look. Without a
// condition (a pause) nothing is asked, and the clock goes to the end.
WaitEnd DataIO::awaitPeer(const std::function<bool()>& done, int boundMs, int lookMs)
{
    const qint64 deadline = m_peer->nowNs() + qint64(qMax(0, boundMs)) * 1000000;
    m_peer->waitBegins(deadline);
    struct Ended {
        LinkPeer* peer;
        ~Ended() { peer->waitBegins(-1); }
    } ended{m_peer};
    if (!done) {
        takeInFromPeer(deadline, false);
        return WaitEnd::TimedOut;
    }
    for (;;) {
        const bool over = m_peer->nowNs() >= deadline;
        if (done())
            return WaitEnd::Done;
        if (m_cancelled)
            return WaitEnd::Cancelled;
        if (linkLost())
            return WaitEnd::LinkLost;
        if (over)
            return WaitEnd::TimedOut;
        takeInFromPeer(qMin(m_peer->nowNs() + qint64(lookMs) * 1000000, deadline), true);
    }
}

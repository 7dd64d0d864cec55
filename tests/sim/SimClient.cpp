/*
 * Blocking test clients that send command bytes over a TCP socket or a terminal device and gather
 * what comes back. Reads end at a count of semicolons, at a count of bytes or when a time limit
 * runs out. A timeout hands back whatever has arrived, so callers have to check the content
 * themselves.
 */
#include "SimClient.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

TcpClient::TcpClient(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    m_socket.waitForConnected(3000);
    // Sends small commands at once instead of letting TCP hold them back to merge them.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TcpClient::send(const QByteArray& bytes)
{
    m_socket.write(bytes);
    // The socket buffers writes, so without this wait the bytes could stay unsent until a later
    // call drives it.
    m_socket.waitForBytesWritten(1000);
}

QByteArray TcpClient::readReplies(int semicolons, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (got.count(';') < semicolons && !deadline.hasExpired()) {
        // Wait only on an empty buffer, since waitForReadyRead waits for new data and would stall
        // on a reply already here.
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        got += m_socket.readAll();
    }
    return got;
}

QByteArray TcpClient::readFor(int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        got += m_socket.readAll();
    }
    return got;
}

QByteArray TcpClient::readBytes(int n, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (got.size() < n && !deadline.hasExpired()) {
        if (m_socket.bytesAvailable() == 0)
            m_socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        // Bytes beyond n stay in the socket for the next read.
        got += m_socket.read(n - got.size());
    }
    return got;
}

PtyClient::PtyClient(const QString& path)
{
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_fd >= 0) {
        // Raw mode stops the terminal layer from echoing, buffering by line or translating bytes;
        // the flush drops anything queued earlier.
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
        ::tcflush(m_fd, TCIOFLUSH);
    }
}

PtyClient::~PtyClient()
{
    if (m_fd >= 0) ::close(m_fd);
}

void PtyClient::setSpeed(int bps)
{
    // Speeds not listed below get this one.
    speed_t code = B38400;
    switch (bps) {
    case 4800: code = B4800; break;
    case 9600: code = B9600; break;
    case 19200: code = B19200; break;
    case 57600: code = B57600; break;
    default: break;
    }
    termios t{};
    ::tcgetattr(m_fd, &t);
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    ::tcsetattr(m_fd, TCSANOW, &t);
}

void PtyClient::send(const QByteArray& bytes)
{
    [[maybe_unused]] ssize_t n = ::write(m_fd, bytes.constData(), size_t(bytes.size()));
}

static QByteArray readUntil(int fd, int semicolons, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    // A negative count means no semicolon limit, so the loop runs for the full time.
    while ((semicolons < 0 || got.count(';') < semicolons) && !deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) > 0) {
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, int(n));
        }
    }
    return got;
}

QByteArray PtyClient::readReplies(int semicolons, int ms) { return readUntil(m_fd, semicolons, ms); }
QByteArray PtyClient::readFor(int ms) { return readUntil(m_fd, -1, ms); }

QByteArray PtyClient::readBytes(int n, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (got.size() < n && !deadline.hasExpired()) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) > 0) {
            char buf[512];
            const ssize_t k = ::read(m_fd, buf, size_t(std::min<int>(n - got.size(), sizeof buf)));
            if (k > 0) got.append(buf, int(k));
        }
    }
    return got;
}

// Adds the bytes written as hex pairs between the two leading letters and the final semicolon,
// modulo 256. For ER04F803CC1B1505; the pairs add up to 512, which gives 0.
int erReplySum(const QByteArray& reply)
{
    int sum = 0;
    for (int i = 2; i + 1 < reply.size() - 1; i += 2)
        sum += QByteArray::fromHex(reply.mid(i, 2)).at(0) & 0xFF;
    return sum & 0xFF;
}

} // namespace simtest

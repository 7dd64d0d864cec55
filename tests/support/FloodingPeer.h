// A peer gone wrong that never stops sending, for the tests that show the
// program stays bounded whatever arrives: on a thread of its own, over
// loopback TCP (where the "RS232 Server" would be) or the master side of a
// pseudo-terminal whose slave the program opens as its serial port. And the
// program's resident memory, to show that it stays flat.
#pragma once

#include "support/SimLink.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// It reads what the program writes until trigger has come (at once when it
// is empty), then sends reply after reply, as fast as the program takes
// them, until it is destroyed.
class FloodingPeer {
public:
    FloodingPeer(Route route, const QByteArray& trigger, const QByteArray& reply)
        : m_trigger(trigger), m_chunk(reply.repeated(int(65536 / reply.size())))
    {
        if (route == Route::Tcp) {
            m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0
                || ::listen(m_listen, 1) != 0
                || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
                return;
            m_port = ntohs(a.sin_port);
        } else {
            m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
                return;
            m_path = QString::fromLatin1(::ptsname(m_master));
        }
        m_thread = std::thread([this] { run(); });
    }
    ~FloodingPeer()
    {
        m_stop = true;
        if (m_listen >= 0) {
            ::shutdown(m_listen, SHUT_RDWR);
            ::close(m_listen);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
    }
    quint16 port() const { return m_port; }
    QString path() const { return m_path; }
    bool flooding() const { return m_flooding; }
    qint64 sent() const { return m_sent; }

private:
    void run()
    {
        int fd = m_master;
        if (m_listen >= 0) {
            fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        QByteArray heard;
        while (!m_stop && !heard.contains(m_trigger)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    heard.append(buf, int(n));
            }
        }
        m_flooding = true;
        qsizetype at = 0;
        while (!m_stop) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::write(fd, m_chunk.constData() + at, size_t(m_chunk.size() - at));
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0) {
                m_sent += n;
                at = (at + n) % m_chunk.size();
            }
        }
        if (fd != m_master)
            ::close(fd);
    }

    QByteArray m_trigger;
    QByteArray m_chunk;
    int m_listen = -1;
    int m_master = -1;
    quint16 m_port = 0;
    QString m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooding{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// The program's resident memory, in bytes.
inline qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

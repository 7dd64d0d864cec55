// A peer that never stops sending (a broken adapter, a wrong port): every
// exchange with it fails within its own bound, and what the program holds
// stays flat however long the flood goes on.
#include "link/EepromCommands.h"
#include "support/SimLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A loopback TCP peer on a thread of its own that answers a connection with
// bytes without end (no ";" among them) until it is destroyed.
class FloodingPeer {
public:
    FloodingPeer()
    {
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
        m_thread = std::thread([this] {
            const int peer = ::accept(m_listen, nullptr, nullptr);
            if (peer < 0)
                return;
            const std::string chunk(65536, 'X');
            while (!m_stop && ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            }
            ::close(peer);
        });
    }
    ~FloodingPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The program's resident memory, in bytes.
qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

} // namespace

TEST(Flood, EveryExchangeFailsInItsBoundAndMemoryStaysFlat)
{
    FloodingPeer peer;
    ASSERT_NE(peer.port(), 0);
    SimLink f; // its link only: the peer stands where the radio would
    Globals::m_Networked = true;
    Globals::m_IP = "127.0.0.1";
    Globals::m_PortNum = peer.port();
    ASSERT_TRUE(f.io.Open(f.report));

    // Let the flood fill whatever it can before the first measure.
    f.io.Pause(200, Wait::LinkOnly);
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);

    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The command-and-reply: its bound is the command's wire time at the
        // slowest speed, 2 s of replies still arriving, and 210 ms of silence.
        Globals::m_FirmwareStatus = "Main";
        t.start();
        EXPECT_FALSE(SaveRestoreZN7Config::GetSerialNumber());
        EXPECT_LE(t.elapsed(), 23 + 2000 + 210);

        // A whole refresh: the question "I;" (333 ms), the revision reads
        // (2 s each), the option modules and the serial number.
        t.start();
        EXPECT_FALSE(RadioState::Refresh(1));
        EXPECT_LE(t.elapsed(), 333 + 100 + 2 * 2000 + 2 * (23 + 2000 + 210));
        EXPECT_TRUE(RadioState::m_strOptionModules.isEmpty());
        EXPECT_EQ(Globals::m_strMcuRevision, "N/A");
    }
    const qint64 growth = residentBytes() - before;
    EXPECT_LT(growth, 4 * 1024 * 1024) << "grew by " << growth << " bytes";
}

// An adapter or device gone wrong that answers the first poll or command
// with whole replies without end: the Terminal page and the Command Tester
// take no more than their polls and commands can bring, their areas keep a
// bounded scrollback, and the program's memory stays flat however long the
// flood goes on, over the network and over a serial line (a pty).
#include "TerminalFixture.h"

#include "terminal/CommandTesterPage.h"
#include "terminal/TextAreas.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Terminal;

namespace {

// A peer on a thread of its own: it reads what the program writes until
// trigger has come, then sends reply after reply, as fast as the program
// takes them, until it is destroyed. Over loopback TCP or the master side
// of a pseudo-terminal whose slave the program opens as its serial port.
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
qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

struct FloodCase {
    Route route;
    bool tester; // the Command Tester page, else the Terminal page
};

std::string floodCaseName(const ::testing::TestParamInfo<FloodCase>& info)
{
    return std::string(info.param.tester ? "tester_" : "terminal_") + routeName(info.param.route);
}

class Flood : public TerminalFixture, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Flood, MemoryStaysFlatWhateverThePeerSends)
{
    const FloodCase c = GetParam();
    // The peer: whole replies, each a valid answer, without end.
    const QByteArray reply = c.tester ? QByteArray("FA00014060000;")
                                      : "TB099" + QByteArray("FLOOD TEXT ").repeated(9) + ";";
    FloodingPeer peer(c.route, c.tester ? "FA;" : "TB;", reply);
    open();
    if (c.route == Route::Tcp) {
        ASSERT_NE(peer.port(), 0);
        Globals::m_Networked = true;
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = peer.port();
    } else {
        ASSERT_FALSE(peer.path().isEmpty());
        Globals::m_Networked = false;
        w->DataIO1->SerialPort = peer.path();
        w->DataIO1->Baud = DataIO::codeFor(38400);
    }
    ASSERT_TRUE(w->DataIO1->Open(report));
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    const qint64 start = residentBytes();
    QElapsedTimer shown;
    shown.start();
    if (c.tester) {
        showPage(4);
        QTest::keyClicks(w->TesterField, "FA;");
    } else {
        showTerminal();
    }
    ASSERT_TRUE(waitFor([&] { return peer.flooding(); }));
    // Until the areas hold what they keep, then 20 s more.
    QTest::qWait(2000);
    const qint64 before = residentBytes();
    const qint64 sentBefore = peer.sent();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000)
        QTest::qWait(100);
    const qint64 after = residentBytes();
    const qint64 flooded = peer.sent() - sentBefore;

    std::printf("flood %s: %.1f MB in 20 s; resident %.1f MB at the start, %.1f MB after 2 s, "
                "%.1f MB after 20 s more\n",
                floodCaseName({c, 0}).c_str(), flooded / 1e6, start / 1e6, before / 1e6,
                after / 1e6);
    EXPECT_GT(flooded, 5 * 1000 * 1000) << "the peer's flood was taken in";
    // Flat once the scrollback is full, and the scrollback itself small.
    EXPECT_LT(after - before, 3 * 1024 * 1024) << "grew by " << (after - before) << " bytes";
    EXPECT_LT(after - start, 8 * 1024 * 1024) << "grew by " << (after - start) << " bytes";
    QPlainTextEdit* area = c.tester ? w->TesterTermField : w->OutputText;
    EXPECT_LE(area->document()->characterCount(), TextAreas::kScrollbackChars);
    if (!c.tester) {
        // One reply a poll, at most four polls a second: the rest of the
        // stream is dropped unread.
        const int polls = int(shown.elapsed() / 250) + TerminalPage::kMaxPollsDue + 2;
        EXPECT_LE(output().size(), polls * 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, Flood,
                         ::testing::Values(FloodCase{Route::Tcp, false}, FloodCase{Route::Pty, false},
                                           FloodCase{Route::Tcp, true}, FloodCase{Route::Pty, true}),
                         floodCaseName);

} // namespace

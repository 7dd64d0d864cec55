// Opening the network link: refusals and hangs both end in the two-line
// "RS232 Server not found" box, and the wait is bounded.
#include "base/Globals.h"
#include "link/DataIO.h"
#include "support/StringReport.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct NetLink : ::testing::Test {
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
    StringReport report;
    void SetUp() override
    {
        Globals::m_Networked = true;
        Globals::m_IP = "127.0.0.1";
        DataIO::setInstance(&io);
    }
    void TearDown() override { DataIO::setInstance(nullptr); }
};

quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}
} // namespace

TEST_F(NetLink, RefusedConnectShowsTwoLineMessage)
{
    Globals::m_PortNum = closedPort();
    EXPECT_FALSE(io.Open(report));
    ASSERT_EQ(report.failures.size(), 1);
    const QStringList lines = report.failures[0].split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString("RS232 Server not found on 127.0.0.1:%1").arg(Globals::m_PortNum));
    EXPECT_EQ(lines[1], "Socket Error: 111 (connection refused)");

    // Writes to a link that is not connected vanish without a report.
    io.Write(QByteArray("I;"));
    EXPECT_TRUE(io.LookAhead().isEmpty());
    EXPECT_EQ(report.failures.size(), 1);
}

// The second line says in words what its number means. Where the number is
// the system's error number, the words are the system's meaning of it (Qt
// folds several system errors into one and names the one in its text);
// numbers from 1000 are the program's own, for failures the system has no
// number for.
TEST_F(NetLink, EveryConnectFailureIsSaidInWords)
{
    const struct {
        QAbstractSocket::SocketError error;
        const char* qtText; // the socket's errorString()
        int number;
        const char* words;
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, "Connection refused", 111, "connection refused"},
        {QAbstractSocket::SocketAccessError, "Permission denied", 13, "permission denied"},
        {QAbstractSocket::SocketTimeoutError, "Socket operation timed out", 110,
         "connection timed out"},
        {QAbstractSocket::AddressInUseError, "Address already in use", 98,
         "address already in use"},
        {QAbstractSocket::NetworkError, "Host unreachable", 113, "no route to host"},
        {QAbstractSocket::NetworkError, "Network unreachable", 101, "network is unreachable"},
        {QAbstractSocket::NetworkError, "Connection timed out", 110, "connection timed out"},
        {QAbstractSocket::NetworkError, "Something new", 1007, "something new"},
        {QAbstractSocket::HostNotFoundError, "Host not found", 1002, "host not found"},
        {QAbstractSocket::RemoteHostClosedError, "The remote host closed the connection", 1001,
         "connection closed by the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtText);
        const DataIO::SocketErrorText said = DataIO::socketError(c.error, c.qtText);
        EXPECT_EQ(said.number, c.number);
        EXPECT_EQ(said.words, c.words);
        if (said.number < 1000)
            EXPECT_EQ(said.words, QString::fromLocal8Bit(std::strerror(said.number)).toLower());
    }
    // A name that no resolver knows: the whole message, as the person reads it.
    Globals::m_IP = "no-such-adapter.invalid";
    Globals::m_PortNum = 8899;
    EXPECT_FALSE(io.Open(report));
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_TRUE(report.failures[0].startsWith("RS232 Server not found on no-such-adapter.invalid:8899\nSocket Error: "));
    EXPECT_TRUE(report.failures[0].endsWith("\nSocket Error: 1002 (host not found)"))
        << report.failures[0].toStdString();
}

TEST_F(NetLink, HangingConnectEndsWithinTheBound)
{
    // A listener whose accept queue is full drops further SYNs, so a connect
    // to it hangs: the link must give up on its own.
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(lfd, 0), 0);
    socklen_t len = sizeof a;
    ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    int fillers[4];
    for (int& f : fillers) {
        f = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(f, F_SETFL, O_NONBLOCK);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::usleep(200 * 1000);

    Globals::m_PortNum = ntohs(a.sin_port);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(io.Open(report));
    EXPECT_LT(t.elapsed(), DataIO::kConnectTimeoutMs + 3000);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_TRUE(report.failures[0].startsWith("RS232 Server not found on 127.0.0.1:"));
    EXPECT_TRUE(report.failures[0].contains("\nSocket Error: "));
    EXPECT_TRUE(report.failures[0].endsWith("\nSocket Error: 110 (connection timed out)"))
        << report.failures[0].toStdString();

    for (int f : fillers)
        ::close(f);
    ::close(lfd);
}

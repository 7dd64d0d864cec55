// Test-side ends of the simulator's two routes, written independently of the
// program's link code: a blocking TCP client and a raw pty client whose line
// speed the test sets, each sending bytes and collecting what comes back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

namespace simtest {

class TcpClient {
public:
    explicit TcpClient(quint16 port);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes);
    // Reads until `semicolons` ";" have come or ms pass; returns all read.
    QByteArray readReplies(int semicolons = 1, int ms = 1000);
    // Reads whatever comes within ms.
    QByteArray readFor(int ms);
    // Reads until n bytes have come or ms pass.
    QByteArray readBytes(int n, int ms = 3000);
    QByteArray exchange(const QByteArray& cmd, int semicolons = 1, int ms = 1000)
    {
        send(cmd);
        return readReplies(semicolons, ms);
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

class PtyClient {
public:
    explicit PtyClient(const QString& path);
    ~PtyClient();
    bool isOpen() const { return m_fd >= 0; }
    void setSpeed(int bps);
    void send(const QByteArray& bytes);
    QByteArray readReplies(int semicolons = 1, int ms = 1000);
    QByteArray readFor(int ms);
    QByteArray readBytes(int n, int ms = 3000);
    QByteArray exchange(const QByteArray& cmd, int semicolons = 1, int ms = 1000)
    {
        send(cmd);
        return readReplies(semicolons, ms);
    }

private:
    int m_fd = -1;
};

// Sum of the bytes carried after the two letters of an "ER" reply, check
// pair included, taken from the hex text: 0 for a reply whose checksum holds.
int erReplySum(const QByteArray& reply);

} // namespace simtest

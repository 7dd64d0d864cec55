// The control connection of one FTP session: hands every received byte on
// (the session cuts it into reply lines) and says in words when the
// connection fails; it knows nothing of the session, which listens to its
// signals. Explicit TLS is switched on by the log-on steps after "AUTH TLS"
// (the socket starts in the clear).
#pragma once

#include <QSslSocket>

class FTPCommandSocket : public QSslSocket {
    Q_OBJECT
public:
    explicit FTPCommandSocket(QObject* parent = nullptr);

    // What went wrong with a connection, in words ("Connection refused");
    // never a number that could pass for a reply code.
    static QString Reason(const QAbstractSocket& socket);

signals:
    void BytesArrived(const QByteArray& bytes);
    void ConnectionFailed(const QString& reason);
    // Why the server's certificate was not trusted (the handshake then
    // fails, and ConnectionFailed follows).
    void TlsRefused(const QString& why);

private:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
};

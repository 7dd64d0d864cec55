// The control connection of one FTP session: hands every received byte to
// the session, which cuts it into reply lines, and turns a failure of the
// connection into the end of the running operation. Explicit TLS is switched
// on by the log-on steps after "AUTH TLS" (the socket starts in the clear).
#pragma once

#include <QSslSocket>

class FTPSessionClass;

class FTPCommandSocket : public QSslSocket {
    Q_OBJECT
public:
    explicit FTPCommandSocket(FTPSessionClass* session);

    // The number an error is reported with: 102 for a connection closed by
    // the server, else 200 + Qt's socket error (refused 200, TLS handshake
    // failed 213).
    static int ErrorCode(QAbstractSocket::SocketError error);

    FTPSessionClass* Session;

private:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
};

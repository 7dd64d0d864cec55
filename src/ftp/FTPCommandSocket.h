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

    // What went wrong with a connection, in words ("Connection refused");
    // never a number that could pass for a reply code.
    static QString Reason(const QAbstractSocket& socket);

    FTPSessionClass* Session;

private:
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
};

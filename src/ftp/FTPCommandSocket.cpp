#include "ftp/FTPCommandSocket.h"

FTPCommandSocket::FTPCommandSocket(QObject* parent) : QSslSocket(parent)
{
    // Bytes beyond this wait in the kernel until the session has read the
    // ones before: a flooding server cannot grow our memory.
    setReadBufferSize(64 * 1024);
    connect(this, &QIODevice::readyRead, this, &FTPCommandSocket::Event_DataAvailable);
    connect(this, &QAbstractSocket::errorOccurred, this, &FTPCommandSocket::Event_Error);
    connect(this, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // Not ignored: the handshake fails and Event_Error ends the log-on.
        QStringList why;
        for (const QSslError& e : errors)
            why << e.errorString();
        emit TlsRefused(why.join(QStringLiteral("; ")));
    });
}

QString FTPCommandSocket::Reason(const QAbstractSocket& socket)
{
    if (socket.error() == QAbstractSocket::RemoteHostClosedError)
        return QStringLiteral("the server closed the connection");
    const QString why = socket.errorString();
    return why.isEmpty() ? QStringLiteral("an unknown network error") : why;
}

void FTPCommandSocket::Event_DataAvailable()
{
    // Reports let events run while a reply is handled; bytes that arrive
    // meanwhile raise no second signal, so they are taken here.
    while (bytesAvailable() > 0)
        emit BytesArrived(readAll());
}

void FTPCommandSocket::Event_Error(QAbstractSocket::SocketError)
{
    emit ConnectionFailed(Reason(*this));
}

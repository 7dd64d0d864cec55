// The "RS232 Server" route into the simulated radio: a loopback TCP listener
// whose every connection is a port of the radio, bytes passed through as they
// are. Lives in the radio's thread.
#pragma once

#include "sim/Port.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace zn7sim {

class TcpPort : public Port {
    Q_OBJECT
public:
    TcpPort(Radio* radio, QTcpSocket* socket, QObject* parent);
    QString route() const override { return QStringLiteral("tcp"); }
    // Closes the connection at once and goes away.
    void drop();

protected:
    void writeRaw(const QByteArray& bytes) override;

private:
    QTcpSocket* m_socket;
};

class TcpTransport : public QObject {
    Q_OBJECT
public:
    TcpTransport(Radio* radio, QObject* parent = nullptr);
    // Listens on 127.0.0.1; port 0 picks a free one. False with a reason on failure.
    bool listen(quint16 port, QString* error);
    quint16 port() const { return m_server.serverPort(); }
    // Every open connection closed; listening goes on.
    void dropConnections();

private:
    Radio* m_radio;
    QTcpServer m_server;
};

} // namespace zn7sim

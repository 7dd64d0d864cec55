/*
 * Accepts loopback TCP connections and makes each one a port of the radio, handing whatever the
 * socket reads to deliver and writing answers straight back. The port owns its socket and deletes
 * itself once the connection ends.
 */
#include "sim/TcpTransport.h"

#include "sim/Radio.h"

namespace zn7sim {

TcpPort::TcpPort(Radio* radio, QTcpSocket* socket, QObject* parent)
    : Port(radio, parent), m_socket(socket)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this] { deliver(m_socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void TcpPort::writeRaw(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_radio->countAnswered(-bytes.size()); // nobody there to get it
        return;
    }
    m_socket->write(bytes);
    m_socket->flush();
}

void TcpPort::drop()
{
    discardPending();
    m_socket->abort();
    // Aborting an open socket already schedules this through the disconnected signal; a repeated
    // deleteLater does no harm, and it covers a socket that was closed before.
    deleteLater();
}

TcpTransport::TcpTransport(Radio* radio, QObject* parent) : QObject(parent), m_radio(radio)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = m_server.nextPendingConnection())
            new TcpPort(m_radio, s, this);
    });
}

bool TcpTransport::listen(quint16 port, QString* error)
{
    if (m_server.listen(QHostAddress::LocalHost, port)) return true;
    if (error) *error = m_server.errorString();
    return false;
}

void TcpTransport::dropConnections()
{
    for (TcpPort* p : findChildren<TcpPort*>(QString(), Qt::FindDirectChildrenOnly))
        p->drop();
}

} // namespace zn7sim

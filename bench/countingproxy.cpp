#include "countingproxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

CountingProxy::CountingProxy(quint16 serverPort, QObject* parent)
    : QObject(parent), m_serverPort(serverPort), m_listener(std::make_unique<QTcpServer>())
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_listener->listen(QHostAddress::LocalHost, 0);
    connect(m_listener.get(), &QTcpServer::newConnection, this, &CountingProxy::accept);
}

CountingProxy::~CountingProxy() = default;

quint16 CountingProxy::port() const
{
    return m_listener->serverPort();
}

void CountingProxy::accept()
{
    while (QTcpSocket* client = m_listener->nextPendingConnection()) {
        ++m_connections;
        auto* server = new QTcpSocket(client);
        client->setParent(this);
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
        auto relay = [this](QTcpSocket* from, QTcpSocket* to) {
            const QByteArray bytes = from->readAll();
            // A side that went (the relay's own teardown closes both) takes
            // nothing more, and what it cannot take is not on the wire.
            if (bytes.isEmpty() || !to->isOpen())
                return;
            m_bytes += bytes.size();
            to->write(bytes);
        };
        // What the client sends before the server's side is up waits in its
        // socket until then.
        connect(server, &QTcpSocket::connected, client, [=] { relay(client, server); });
        connect(client, &QTcpSocket::readyRead, server, [=] {
            if (server->state() == QAbstractSocket::ConnectedState)
                relay(client, server);
        });
        connect(server, &QTcpSocket::readyRead, client, [=] { relay(server, client); });
        connect(server, &QTcpSocket::disconnected, client, [=] {
            relay(server, client);
            client->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, client, [=] {
            server->disconnectFromHost();
            client->deleteLater();
        });
    }
}

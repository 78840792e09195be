// CountingProxy: a loopback relay that counts the bytes of a check.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A loopback TCP relay that counts the bytes a client and its server send
// each other: the bytes a check puts on the wire. Served by the thread's
// event loop, which the client's waits keep turning.
class CountingProxy : public QObject
{
    Q_OBJECT
public:
    explicit CountingProxy(quint16 serverPort, QObject* parent = nullptr);
    ~CountingProxy() override;

    quint16 port() const;
    // Both directions together since the last reset.
    std::int64_t bytes() const { return m_bytes; }
    // Connections the relay took since the last reset: one login each.
    int connections() const { return m_connections; }
    void reset()
    {
        m_bytes = 0;
        m_connections = 0;
    }

private:
    void accept();

    quint16 m_serverPort;
    std::unique_ptr<QTcpServer> m_listener;
    std::int64_t m_bytes = 0;
    int m_connections = 0;
};

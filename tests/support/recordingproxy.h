// RecordingProxy: a loopback TCP relay that keeps the bytes of both directions.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

// A TCP relay for tests: listens on 127.0.0.1 at a free port and passes every
// connection on to a target, keeping the exact bytes of both directions as
// they cross the wire (so encrypted bytes stay encrypted). The connection to
// the target can start from a chosen loopback address, for a server that
// treats a client from its own address as a local one.
class RecordingProxy : public QObject
{
    Q_OBJECT
public:
    explicit RecordingProxy(QObject* parent = nullptr);
    ~RecordingProxy() override;

    bool listen(const QHostAddress& target, quint16 targetPort,
                const QHostAddress& source = QHostAddress(QHostAddress::LocalHost));
    // Where later connections go: a server that changed behind one address.
    void setTarget(const QHostAddress& target, quint16 targetPort)
    {
        m_target = target;
        m_targetPort = targetPort;
    }
    // An attacker on the line: later connections get the target's replies
    // without any "STLS" line, so the client sees a server that offers no
    // encryption. What the target sent is still kept as it was.
    void setStripStls(bool strip) { m_stripStls = strip; }
    quint16 port() const;
    // "127.0.0.1:port", ready for TPop3Client::setHost().
    QString address() const;

    // Everything the clients sent, and everything the target answered, over
    // all connections in the order they came.
    QByteArray fromClients() const { return m_fromClients; }
    QByteArray fromTarget() const { return m_fromTarget; }
    int connectionCount() const { return int(m_pairs.size()); }

private:
    struct Pair;
    void accept();

    std::unique_ptr<QTcpServer> m_server;
    QHostAddress m_target;
    quint16 m_targetPort = 0;
    QHostAddress m_source;
    bool m_stripStls = false;
    std::vector<std::unique_ptr<Pair>> m_pairs;
    QByteArray m_fromClients;
    QByteArray m_fromTarget;
};

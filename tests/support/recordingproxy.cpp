/*
 * Relays each accepted client to the target over a second socket and appends what passes to one
 * buffer per direction. accept() ties the two sockets into a Pair, and from then on their signals
 * do the work: bytes are recorded first and then forwarded, and the end of one side closes the
 * other. Pairs stay in m_pairs until the proxy goes, so their number is also the count of
 * connections.
 */
#include "recordingproxy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

struct RecordingProxy::Pair
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray waiting; // client bytes that came before the target answered
    bool strip = false;
    QByteArray partLine; // of the target, while STLS lines are stripped
};

namespace {
// Whole lines of bytes, without those that offer STLS; the part of a line
// not yet ended stays in partLine.
QByteArray withoutStls(QByteArray& partLine, const QByteArray& bytes)
{
    // Joins the new bytes to the unfinished line, so a keyword split between two reads is still
    // found: "ST" gives nothing, and "LS\r\n" then completes a line that is dropped.
    partLine += bytes;
    QByteArray out;
    qsizetype end;
    while ((end = partLine.indexOf('\n')) >= 0) {
        const QByteArray line = partLine.left(end + 1);
        partLine.remove(0, end + 1);
        // The whole line must be the keyword, in either case; a line that merely contains it
        // passes unchanged.
        if (line.trimmed().toUpper() != "STLS")
            out += line;
    }
    return out;
}
} // namespace

RecordingProxy::RecordingProxy(QObject* parent) : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &RecordingProxy::accept);
}

RecordingProxy::~RecordingProxy()
{
    // The handlers are cut off before abort(), which would otherwise emit disconnected() and run
    // them while the proxy is being destroyed.
    for (auto& pair : m_pairs) {
        for (QTcpSocket* socket : {pair->client.data(), pair->upstream.data()}) {
            if (socket) {
                socket->disconnect(this);
                socket->abort();
            }
        }
    }
}

bool RecordingProxy::listen(const QHostAddress& target, quint16 targetPort, const QHostAddress& source)
{
    m_target = target;
    m_targetPort = targetPort;
    m_source = source;
    // Port 0 lets the system choose a free one, which port() then tells.
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 RecordingProxy::port() const
{
    return m_server->serverPort();
}

QString RecordingProxy::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void RecordingProxy::accept()
{
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        auto owned = std::make_unique<Pair>();
        // The lambdas below keep this reference. It stays good when m_pairs grows, because the
        // vector moves the pointers and not the Pair objects.
        Pair& pair = *owned;
        m_pairs.push_back(std::move(owned));
        pair.client = client;
        // Copied here, so a later setStripStls() does not change a connection in progress.
        pair.strip = m_stripStls;
        auto* upstream = new QTcpSocket(this);
        pair.upstream = upstream;

        connect(client, &QTcpSocket::readyRead, this, [this, &pair] {
            const QByteArray bytes = pair.client->readAll();
            m_fromClients += bytes;
            // A client may speak before the target has accepted; its bytes wait in the pair and go
            // out first, in order, once connected() comes.
            if (pair.upstream && pair.upstream->state() == QAbstractSocket::ConnectedState)
                pair.upstream->write(bytes);
            else
                pair.waiting += bytes;
        });
        connect(upstream, &QTcpSocket::connected, this, [&pair] {
            pair.upstream->write(pair.waiting);
            pair.waiting.clear();
        });
        connect(upstream, &QTcpSocket::readyRead, this, [this, &pair] {
            const QByteArray bytes = pair.upstream->readAll();
            // Recorded before any stripping, so the record shows what the target really sent.
            m_fromTarget += bytes;
            if (pair.client)
                pair.client->write(pair.strip ? withoutStls(pair.partLine, bytes) : bytes);
        });
        // One side's end is passed on to the other once its bytes are out.
        connect(client, &QTcpSocket::disconnected, this, [&pair] {
            if (pair.upstream)
                pair.upstream->disconnectFromHost();
            pair.client->deleteLater();
        });
        connect(upstream, &QTcpSocket::disconnected, this, [&pair] {
            if (pair.client)
                pair.client->disconnectFromHost();
            pair.upstream->deleteLater();
        });
        // A target that cannot be reached makes the client's connection break off at once; an
        // ordinary close by the target is left to disconnected().
        connect(upstream, &QTcpSocket::errorOccurred, this, [&pair](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && pair.client)
                pair.client->abort();
        });

        if (!upstream->bind(m_source, 0))
            qWarning("RecordingProxy: cannot bind to %s", qPrintable(m_source.toString()));
        upstream->connectToHost(m_target, m_targetPort);
    }
}

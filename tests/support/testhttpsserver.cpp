/*
 * Takes each accepted connection through a server-side TLS handshake and answers its first
 * complete request head from a table in memory. listen() has to load the certificate and key
 * before a connection arrives, as incomingConnection() hands both to the new socket. The bytes
 * read so far and the mark that a request was answered are kept as properties on the socket
 * itself, so connections share only the file table and the request log.
 */
#include "testhttpsserver.h"

#include <QFile>
#include <QSslSocket>

namespace {

constexpr qsizetype MaxHead = 16 * 1024;

// Host names compare without regard to case, paths do not: "Example.ORG" with "/A.xml" gives
// "example.org/A.xml".
QString keyOf(const QString& host, const QString& path)
{
    return host.toLower() + path;
}

} // namespace

TestHttpsServer::TestHttpsServer(QObject* parent) : QTcpServer(parent) {}

bool TestHttpsServer::listen(const QString& certFile, const QString& keyFile, const QHostAddress& address,
                             quint16 port)
{
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
    // The key is read as an elliptic curve one; an RSA key comes out null and makes listen()
    // return false.
    m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    return !m_certificate.isNull() && !m_key.isNull() && QTcpServer::listen(address, port);
}

void TestHttpsServer::serve(const QString& host, const QString& path, const QByteArray& body, bool withLength)
{
    // A later entry for the same host and path replaces the earlier one, so serve() also lifts a
    // stall.
    m_files.insert(keyOf(host, path), {body, withLength, false});
}

void TestHttpsServer::stall(const QString& host, const QString& path)
{
    m_files.insert(keyOf(host, path), {{}, true, true});
}

void TestHttpsServer::clear()
{
    m_files.clear();
    m_requests.clear();
}

void TestHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        // The head may arrive in pieces, so each read is added to what the socket has kept.
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        if (head.size() > MaxHead) {
            socket->abort();
            return;
        }
        socket->setProperty("head", head);
        if (head.contains("\r\n\r\n") && !socket->property("answered").toBool()) {
            socket->setProperty("answered", true);
            answer(socket, head);
        }
    });
    socket->startServerEncryption();
}

void TestHttpsServer::answer(QSslSocket* socket, const QByteArray& head)
{
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QString target = QString::fromLatin1(request.value(1));
    QString host;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("host:"))
            host = QString::fromLatin1(line.mid(5).trimmed()).section(QLatin1Char(':'), 0, 0);
    // Logged before the lookup, so stalled and unknown requests are listed too.
    m_requests.append(host + target);
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    const auto found = m_files.constFind(keyOf(host, path));
    if (found != m_files.cend() && found->stall)
        return;
    QByteArray reply;
    if (found == m_files.cend() || request.value(0) != "GET") {
        reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        if (found->withLength)
            reply += "Content-Length: " + QByteArray::number(found->body.size()) + "\r\n";
        reply += "\r\n" + found->body;
    }
    socket->write(reply);
    // Closes only after the pending reply is written.
    socket->disconnectFromHost();
}

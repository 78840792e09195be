/*
 * Serves one small HTML page per connection on a loopback port that the system picks. listen() has
 * to succeed before redirectUri() is used, because it fills in the port. Bytes of a socket gather
 * in m_received until the blank line that ends a request head; readFrom() then checks the request
 * line, and only a GET of "/" reaches the handler. Whatever the outcome, answer() writes the page
 * and closes the connection.
 */
#include "platform/loopbackredirect.h"

#include <QTcpSocket>

namespace {

// A browser's request head is far smaller; anything larger is not one.
constexpr qsizetype MaxRequestHead = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Request Header Fields Too Large";
    }
}

} // namespace

LoopbackRedirect::LoopbackRedirect(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Reparented from the server to this object, so an accepted socket does not depend on
            // m_server for its lifetime.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_received.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

LoopbackRedirect::~LoopbackRedirect() = default;

bool LoopbackRedirect::listen()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void LoopbackRedirect::stop()
{
    // Closes only the listening socket; connections already accepted keep their handlers and still
    // get their page.
    m_server.close();
}

QUrl LoopbackRedirect::redirectUri() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void LoopbackRedirect::readFrom(QTcpSocket* socket)
{
    // This refers into the hash, and answer() removes the entry, so data must not be touched once
    // answer() has run.
    QByteArray& data = m_received[socket];
    data += socket->readAll();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (data.size() > MaxRequestHead)
            answer(socket, 431, tr("This request is too large."));
        return;
    }
    // The parts are copies, so they outlive the removal of the buffer below. "GET /?a=b HTTP/1.1"
    // gives exactly three.
    const QList<QByteArray> requestLine = data.left(data.indexOf("\r\n")).split(' ');
    m_received.remove(socket);
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        answer(socket, 400, tr("This is not a request Postlark understands."));
        return;
    }
    if (requestLine.at(0) != "GET") {
        answer(socket, 405, tr("This is not a request Postlark understands."));
        return;
    }
    // Only the path is compared: "/?a=b" passes with its query, "/favicon.ico" gets the 404.
    const QUrl target(QString::fromLatin1(requestLine.at(1)), QUrl::StrictMode);
    if (!target.isValid() || target.path() != QLatin1String("/")) {
        answer(socket, 404, tr("There is nothing here."));
        return;
    }
    const Page page = m_handler(QUrlQuery(target));
    answer(socket, page.status, page.text);
}

void LoopbackRedirect::answer(QTcpSocket* socket, int status, const QString& text)
{
    // One answer a connection: whatever the browser sends after it is not read.
    m_received.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QByteArray html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Postlark</title></head>"
        "<body><p>" +
        text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    socket->write(
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(html.size()) +
        "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: "
        "close\r\n\r\n" +
        html);
    // Closes only after the pending bytes are written; the disconnected handler then frees the
    // socket.
    socket->disconnectFromHost();
}

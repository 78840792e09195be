// LoopbackRedirect: the loopback address that the browser brings a sign-in's answer to.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpSocket;

// Listens on http://127.0.0.1:PORT/ (RFC 8252, never on every interface) for
// the browser that brings back the answer of a sign-in. Every request gets a
// small page: the answer's own from the handler, a plain "not found" for
// anything else a browser asks (its icon). The pages of requests under way
// are still written after stop(), so the browser never shows an empty reply.
class LoopbackRedirect : public QObject
{
    Q_OBJECT
public:
    struct Page
    {
        int status = 200;
        QString text; // one or two sentences for the user
    };
    // The query of a request to the redirect URI; the page the browser gets.
    using Handler = std::function<Page(const QUrlQuery&)>;

    explicit LoopbackRedirect(Handler handler, QObject* parent = nullptr);
    ~LoopbackRedirect() override;

    bool listen();
    // No further connection is taken.
    void stop();
    QUrl redirectUri() const;

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QString& text);

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_received;
    quint16 m_port = 0;
};

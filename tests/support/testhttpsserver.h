// TestHttpsServer: an HTTPS server of the test's own that hands out fixed files by host and path.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

// A small HTTPS/1.1 server for tests, in the test's thread: one GET per
// connection, answered from the files served for the request's Host and
// path (the query is ignored for the choice, but kept in requests()); 404
// for anything else. A file served "without length" goes out with no
// Content-Length, the connection's end ending it, as a flood would.
class TestHttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TestHttpsServer(QObject* parent = nullptr);

    bool listen(const QString& certFile, const QString& keyFile,
                const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 443);

    void serve(const QString& host, const QString& path, const QByteArray& body, bool withLength = true);
    // Requests for host and path are read and never answered.
    void stall(const QString& host, const QString& path);
    void clear();
    void clearRequests() { m_requests.clear(); }

    // "host/path?query" of every request, in order.
    QStringList requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct File
    {
        QByteArray body;
        bool withLength = true;
        bool stall = false;
    };
    void answer(class QSslSocket* socket, const QByteArray& head);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, File> m_files;
    QStringList m_requests;
};

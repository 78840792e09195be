// TlsSessions: the TLS session of each server, kept to resume it on the next connection.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class QSslConfiguration;
class QSslSocket;

// The last TLS session of each server identity (its name, port and the trust
// the connection used), kept in memory only, so that the next connection to
// it resumes the session instead of repeating the full handshake. A server
// that did not resume an offered session is offered none again.
class TlsSessions
{
public:
    // The key of a connection: a session is offered only to the same name and
    // port under the same trust settings.
    static QString keyOf(const QString& peerName, quint16 port, const QString& caFile,
                         const QByteArray& pinnedSha256);

    // Sets up config to receive sessions from the server of key, and to offer
    // the one kept for it.
    void prepare(QSslConfiguration& config, const QString& key) const;
    // After the handshake of a connection that passed every check: whether it
    // resumed the offered session. A server that refused it is offered none
    // again.
    bool handshakeDone(const QSslSocket& ssl, const QString& key);
    // Keeps the socket's current session (a new ticket of the server, or the
    // one of the handshake) for key.
    void keep(const QSslSocket& ssl, const QString& key);
    // Forgets every session.
    void clear();

private:
    QHash<QString, QByteArray> m_sessions;
    QSet<QString> m_notResuming;
};

/*
 * Keeps one session ticket per connection key: prepare() offers it before the handshake,
 * handshakeDone() finds out whether the server took it up, and keep() stores the ticket for next
 * time. A key whose offer was refused enters a second set, which stops both offering and storing
 * until clear().
 */
#include "platform/tlssessions.h"

#include <QSslConfiguration>
#include <QSslSocket>

QString TlsSessions::keyOf(const QString& peerName, quint16 port, const QString& caFile,
                           const QByteArray& pinnedSha256)
{
    // The line breaks keep the fields apart: name "a1" with port 2 and "a" with port 12 give
    // different keys.
    return peerName + QLatin1Char('\n') + QString::number(port) + QLatin1Char('\n') + caFile +
           QLatin1Char('\n') + QString::fromLatin1(pinnedSha256.toHex());
}

void TlsSessions::prepare(QSslConfiguration& config, const QString& key) const
{
    if (m_notResuming.contains(key))
        return;
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    const auto session = m_sessions.constFind(key);
    if (session != m_sessions.constEnd())
        config.setSessionTicket(*session);
}

bool TlsSessions::handshakeDone(const QSslSocket& ssl, const QString& key)
{
    // Must run before keep(): a ticket stored first would make an ordinary full handshake look
    // like a refused offer.
    if (!m_sessions.contains(key))
        return false;
    // A resumed session carries the server's certificate from its first
    // handshake, but the server sends no chain this time.
    const bool resumed = ssl.peerCertificateChain().isEmpty() && !ssl.peerCertificate().isNull();
    if (!resumed) {
        m_sessions.remove(key);
        m_notResuming.insert(key);
    }
    return resumed;
}

void TlsSessions::keep(const QSslSocket& ssl, const QString& key)
{
    if (m_notResuming.contains(key))
        return;
    const QByteArray session = ssl.sslConfiguration().sessionTicket();
    if (!session.isEmpty())
        m_sessions.insert(key, session);
}

void TlsSessions::clear()
{
    m_sessions.clear();
    m_notResuming.clear();
}

// Pop3Probe: whether a POP3 server answers at an address, over TLS its certificate trusted.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

class QSslSocket;

// Tries one POP3 server the way a login would reach it, without logging in:
// with Tls, a TLS connection from the first byte and the greeting; without,
// the greeting, CAPA, which must list STLS, and the STLS handshake. The
// certificate must check against the system's authorities (plus the
// authorities given) and name the host: a certificate that does not is
// never accepted, so a probe that works means the password may go there.
// The probe ends with QUIT, or when the time runs out.
class Pop3Probe : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Running,
        Works,
        Untrusted, // the certificate did not check
        Failed     // no connection, no POP3 greeting, no STLS, or too slow
    };

    Pop3Probe(const QString& host, quint16 port, bool tls, QObject* parent = nullptr);
    ~Pop3Probe() override;

    // Authorities trusted besides the system's ones.
    void setExtraAuthorities(const QList<QSslCertificate>& authorities) { m_authorities = authorities; }
    void start(int timeoutMs);
    // Ends a running probe at once; finished() is not emitted.
    void abort();

    Outcome outcome() const { return m_outcome; }
    // What went wrong, for the lookup's log.
    QString detail() const { return m_detail; }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    bool tls() const { return m_tls; }

signals:
    void finished();

private:
    enum class Step
    {
        Connecting,
        Greeting,
        Capabilities,
        StlsReply,
        Handshake,
        Done
    };

    void onEncrypted();
    void onReadyRead();
    void onSslErrors();
    void onError();
    bool takeLine(QByteArray& line);
    void handleLine(const QByteArray& line);
    void send(const QByteArray& line);
    void end(Outcome outcome, const QString& detail);

    QString m_host;
    quint16 m_port;
    bool m_tls;
    QList<QSslCertificate> m_authorities;
    QSslSocket* m_socket = nullptr; // a child, so it goes with the probe at the latest
    QTimer m_timer;
    Step m_step = Step::Connecting;
    Outcome m_outcome = Outcome::Running;
    QString m_detail;
    QByteArray m_buffer;
    bool m_stlsOffered = false;
    int m_capabilityLines = 0;
};

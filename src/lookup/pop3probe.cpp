/*
 * Speaks just enough POP3 to learn whether a server can be reached over a checked TLS connection.
 * start() opens the socket, and from then on its signals move m_step forward: onReadyRead() cuts
 * lines with takeLine() and hands them to handleLine(), which acts by the current step. With m_tls
 * the greeting inside TLS settles the probe; without it, greeting, CAPA and STLS lead to a
 * handshake that onEncrypted() judges. Results pass through end(), where the first one wins, while
 * abort() stops without a result. start() resets no state, so a probe serves for one run.
 */
#include "lookup/pop3probe.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// A POP3 reply line is at most 512 octets (RFC 2449); anything longer is no
// POP3 server worth going on with.
constexpr qsizetype MaxLine = 1024;
// The status line counts too: +OK and 99 further lines pass, the closing "." among them, and the
// 101st line ends the probe.
constexpr int MaxCapabilityLines = 100;

bool positive(const QByteArray& line)
{
    return line.startsWith("+OK");
}

} // namespace

Pop3Probe::Pop3Probe(const QString& host, quint16 port, bool tls, QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_tls(tls)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { end(Outcome::Failed, QStringLiteral("no answer in time")); });
}

Pop3Probe::~Pop3Probe()
{
    abort();
}

void Pop3Probe::start(int timeoutMs)
{
    m_socket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!m_authorities.isEmpty())
        config.addCaCertificates(m_authorities);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket, &QSslSocket::encrypted, this, &Pop3Probe::onEncrypted);
    connect(m_socket, &QSslSocket::readyRead, this, &Pop3Probe::onReadyRead);
    connect(m_socket, &QSslSocket::sslErrors, this, &Pop3Probe::onSslErrors);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Pop3Probe::onError);
    // connected comes before the TLS handshake, so with m_tls the step stays Connecting until
    // onEncrypted().
    connect(m_socket, &QSslSocket::connected, this, [this] {
        if (!m_tls)
            m_step = Step::Greeting;
    });
    // Started once and not renewed, so connecting, handshake and all replies share this time.
    m_timer.start(timeoutMs);
    if (m_tls)
        m_socket->connectToHostEncrypted(m_host, m_port);
    else
        m_socket->connectToHost(m_host, m_port);
}

void Pop3Probe::abort()
{
    m_timer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void Pop3Probe::onEncrypted()
{
    if (m_step == Step::Connecting) {
        m_step = Step::Greeting;
        onReadyRead();
    } else if (m_step == Step::Handshake) {
        send("QUIT");
        end(Outcome::Works, {});
    }
}

void Pop3Probe::onReadyRead()
{
    QByteArray line;
    // end() sets m_socket to null, so the outcome is checked before takeLine() uses the socket
    // again.
    while (m_outcome == Outcome::Running && m_step != Step::Handshake && m_step != Step::Connecting &&
           takeLine(line))
        handleLine(line);
}

bool Pop3Probe::takeLine(QByteArray& line)
{
    // Without a line end at most 1024 bytes stay buffered, so there is always room to read more,
    // and the buffer never exceeds 1026 bytes: a line of MaxLine with its CR and LF.
    m_buffer.append(m_socket->read(MaxLine + 2 - m_buffer.size()));
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0) {
        // The local variable end hides the method, hence the qualified call.
        if (m_buffer.size() > MaxLine)
            Pop3Probe::end(Outcome::Failed, QStringLiteral("a reply line far too long"));
        return false;
    }
    line = m_buffer.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    m_buffer.remove(0, end + 1);
    return true;
}

void Pop3Probe::handleLine(const QByteArray& line)
{
    switch (m_step) {
    case Step::Greeting:
        if (!positive(line))
            return end(Outcome::Failed, QStringLiteral("no POP3 greeting"));
        if (m_tls) {
            send("QUIT");
            return end(Outcome::Works, {});
        }
        m_step = Step::Capabilities;
        send("CAPA");
        return;
    case Step::Capabilities:
        if (m_capabilityLines++ == 0) {
            if (!positive(line))
                return end(Outcome::Failed, QStringLiteral("no STLS offered"));
            return;
        }
        if (m_capabilityLines > MaxCapabilityLines)
            return end(Outcome::Failed, QStringLiteral("too many capabilities"));
        if (line == ".") {
            if (!m_stlsOffered)
                return end(Outcome::Failed, QStringLiteral("no STLS offered"));
            m_step = Step::StlsReply;
            send("STLS");
            return;
        }
        if (line.trimmed().compare("STLS", Qt::CaseInsensitive) == 0)
            m_stlsOffered = true;
        return;
    case Step::StlsReply:
        if (!positive(line))
            return end(Outcome::Failed, QStringLiteral("STLS refused"));
        // In a TLS handshake the client speaks first, so the server has nothing to send after its
        // +OK. Bytes already here came in the clear and must not be mixed with what follows
        // encrypted.
        if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
            return end(Outcome::Failed, QStringLiteral("bytes before the TLS handshake"));
        m_step = Step::Handshake;
        m_socket->startClientEncryption();
        return;
    case Step::Connecting:
    case Step::Handshake:
    case Step::Done:
        return;
    }
}

void Pop3Probe::send(const QByteArray& line)
{
    if (m_socket)
        m_socket->write(line + "\r\n");
}

// The errors are not ignored, so the socket gives up the handshake. end() disconnects the socket
// first, which keeps the outcome Untrusted instead of a general failure from onError().
void Pop3Probe::onSslErrors()
{
    QStringList reasons;
    for (const QSslError& error : m_socket->sslHandshakeErrors())
        reasons.append(error.errorString());
    end(Outcome::Untrusted, QStringLiteral("certificate not trusted: ") + reasons.join(QStringLiteral("; ")));
}

void Pop3Probe::onError()
{
    // Once a result stands, m_socket is null and errorString() could not be asked.
    if (m_outcome != Outcome::Running)
        return;
    end(Outcome::Failed, m_socket->errorString());
}

void Pop3Probe::end(Outcome outcome, const QString& detail)
{
    if (m_outcome != Outcome::Running)
        return;
    m_outcome = outcome;
    m_detail = detail;
    m_step = Step::Done;
    if (m_socket) {
        // QUIT goes out before the close; what the server answers is not
        // waited for.
        m_socket->disconnect(this);
        // The probe lets go of the socket here, which deletes itself once closed; if disconnected
        // never comes, it still goes with the probe as its child.
        connect(m_socket, &QSslSocket::disconnected, m_socket, &QObject::deleteLater);
        m_socket->disconnectFromHost();
        m_socket = nullptr;
    }
    m_timer.stop();
    // Comes last, when outcome() and detail() are set, as the receiver reads them in its slot.
    emit finished();
}

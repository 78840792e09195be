#include "platform/wsocket.h"

#include "platform/linereader.h"
#include "platform/serviceport.h"
#include "platform/wait.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QSignalBlocker>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Qt keeps at most this much received data per socket; a peer that sends more
// than the reader takes is held back by TCP flow control.
constexpr qint64 ReadBufferSize = 64 * 1024;

QString callError(int code, const char* function, const QString& description)
{
    return QStringLiteral("Error %1 in function %2\r\n%3")
        .arg(QString::number(code), QLatin1String(function), description);
}

bool isTlsError(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
}

// "[::1]" is how an IPv6 address is usually written next to a port.
QString withoutBrackets(const QString& host)
{
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

} // namespace

ESocketException::ESocketException(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// One wait of this socket. It lives on the waiting call's stack; the socket
// ends it (StopRun) when its condition holds, and tells it when the socket
// itself is destroyed during the wait.
struct TWSocket::PendingWait
{
    std::function<bool()> done;
    QPointer<TWait> wait;
    int runId = 0;
    bool socketDestroyed = false;
};

TWSocket::TWSocket(QObject* parent) : QObject(parent), m_socket(std::make_unique<QTcpSocket>())
{
    connectSocketSignals();
}

void TWSocket::connectSocketSignals()
{
    QTcpSocket* socket = m_socket.get();
    connect(socket, &QTcpSocket::connected, this, [this] { handleSignal(&TWSocket::onConnected); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { handleSignal(&TWSocket::onReadyRead); });
    connect(socket, &QTcpSocket::stateChanged, this, [this] { handleSignal(&TWSocket::onStateChanged); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { handleSignal(&TWSocket::onError); });
    if (QSslSocket* ssl = sslSocket()) {
        connect(ssl, &QSslSocket::encrypted, this, [this] { handleSignal(&TWSocket::onEncrypted); });
        connect(ssl, &QSslSocket::sslErrors, this, [this] { handleSignal(&TWSocket::onSslErrors); });
        connect(ssl, &QSslSocket::newSessionTicketReceived, this,
                [this] { handleSignal(&TWSocket::onNewSessionTicket); });
    }
}

QSslSocket* TWSocket::sslSocket() const
{
    return qobject_cast<QSslSocket*>(m_socket.get());
}

void TWSocket::useSocketFor(bool tls)
{
    if ((sslSocket() != nullptr) == tls)
        return;
    dropSocket();
    if (tls) {
        finishTlsPreparation();
        m_socket = std::make_unique<QSslSocket>();
    } else {
        m_socket = std::make_unique<QTcpSocket>();
    }
    connectSocketSignals();
}

void TWSocket::dropSocket()
{
    QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    {
        const QSignalBlocker blocker(m_socket.get());
        m_socket->abort();
    }
    if (m_inSocketSignal > 0)
        m_socket.release()->deleteLater(); // it still runs code after that signal
    else
        m_socket.reset();
}

TWSocket::~TWSocket()
{
    OnSessionClosed = nullptr;
    OnLineTooLong = nullptr;
    OnDataAvailable = nullptr;
    for (PendingWait* pending : m_waits) {
        pending->socketDestroyed = true;
        if (pending->wait)
            pending->wait->StopRun(pending->runId);
    }
    QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    if (m_inSocketSignal > 0) {
        // Destroyed from a handler of one of the socket's own signals: the
        // socket still runs code after that signal, so it goes later.
        m_socket.release()->deleteLater();
        return;
    }
    m_socket->abort();
}

void TWSocket::setProto(const QString& proto)
{
    if (m_state != wsClosed)
        throw ESocketException(QStringLiteral("Cannot change Proto while the socket is open"));
    if (proto.trimmed().compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0)
        throw ESocketException(callError(QAbstractSocket::UnsupportedSocketOperationError, "SetProto",
                                         QStringLiteral("Unsupported protocol '%1'").arg(proto)));
    m_proto = proto.trimmed().toLower();
}

void TWSocket::setPort(const QString& port)
{
    if (m_state != wsClosed)
        throw ESocketException(QStringLiteral("Cannot change Port while the socket is open"));
    m_port = port;
}

void TWSocket::setAddr(const QString& addr)
{
    if (m_state != wsClosed)
        throw ESocketException(QStringLiteral("Cannot change Addr while the socket is open"));
    m_addrText = addr;
    // Never keep the last host's address when this one does not resolve.
    m_addresses.clear();
    m_peerName.clear();

    const QString host = withoutBrackets(addr.trimmed());
    QList<QHostAddress> addresses;
    QHostAddress literal;
    if (literal.setAddress(host))
        addresses.append(literal);
    else if (!host.isEmpty())
        addresses = resolve(host);
    if (addresses.isEmpty())
        throw ESocketException(QStringLiteral("SetAddr: Cannot convert host address '%1'").arg(addr));
    m_addresses = addresses;
    m_peerName = host;
}

QList<QHostAddress> TWSocket::resolve(const QString& name)
{
    if (!m_wait)
        return QHostInfo::fromName(name).addresses();

    // Shared with the lookup's callback, which may come after this call has
    // returned (when the wait control went away).
    struct Lookup
    {
        bool answered = false;
        QList<QHostAddress> addresses;
    };
    const auto lookup = std::make_shared<Lookup>();
    const int lookupId = QHostInfo::lookupHost(name, this, [this, lookup](const QHostInfo& info) {
        lookup->answered = true;
        if (info.error() == QHostInfo::NoError)
            lookup->addresses = info.addresses();
        wakeWaits();
    });
    if (!lookup->answered) {
        if (!runWait(TWait::Limit::Untimed, 0, [lookup] { return lookup->answered; }))
            return {};
    }
    if (!lookup->answered) {
        QHostInfo::abortHostLookup(lookupId);
        return QHostInfo::fromName(name).addresses();
    }
    return lookup->addresses;
}

void TWSocket::setTls(bool tls)
{
    m_tls = tls;
}

void TWSocket::setCaFile(const QString& pemFile)
{
    m_caFile = pemFile;
}

void TWSocket::setUpgradable(bool upgradable)
{
    m_upgradable = upgradable;
}

void TWSocket::setPinnedSha256(const QByteArray& digest)
{
    m_pinnedSha256 = digest;
}

QSslCertificate TWSocket::PeerCertificate() const
{
    return m_peerCertificate ? *m_peerCertificate : QSslCertificate();
}

QByteArray TWSocket::Sha256Of(const QSslCertificate& certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

QString TWSocket::FingerprintText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

bool TWSocket::Encrypted() const
{
    const QSslSocket* ssl = sslSocket();
    return m_state == wsConnected && ssl && ssl->isEncrypted();
}

QHostAddress TWSocket::PeerAddress() const
{
    return m_state == wsConnected && m_socket ? m_socket->peerAddress() : QHostAddress();
}

TWait* TWSocket::WaitCtrl() const
{
    return m_wait;
}

void TWSocket::setWaitCtrl(TWait* wait)
{
    m_wait = wait;
}

quint16 TWSocket::portNumber() const
{
    const quint16 port = lookupServicePort(m_port, m_proto);
    if (port == 0)
        throw ESocketException(callError(QAbstractSocket::SocketAddressNotAvailableError, "Connect",
                                         QStringLiteral("Unknown port or service '%1'").arg(m_port)));
    return port;
}

void TWSocket::finishTlsPreparation()
{
    if (m_tlsPreparation.valid())
        m_tlsPreparation.get();
}

void TWSocket::configureTls(QSslSocket& ssl)
{
    if (!QSslSocket::supportsSsl())
        throw ESocketException(callError(QAbstractSocket::UnsupportedSocketOperationError, "Connect",
                                         QStringLiteral("TLS is not available on this system")));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (!m_caFile.isEmpty()) {
        const QList<QSslCertificate> authorities =
            QSslCertificate::fromPath(m_caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (authorities.isEmpty())
            throw ESocketException(
                callError(QAbstractSocket::SslInternalError, "Connect",
                          QStringLiteral("No certificate could be read from '%1'").arg(m_caFile)));
        config.addCaCertificates(authorities);
    }
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A check every few minutes need not repeat the whole handshake with
    // the server's certificates each time.
    m_sessions.prepare(config, sessionKey());
    ssl.setSslConfiguration(config);
}

QString TWSocket::sessionKey() const
{
    return TlsSessions::keyOf(m_peerName, m_portNumber, m_caFile, m_pinnedSha256);
}

void TWSocket::Connect()
{
    if (m_state != wsClosed)
        throw ESocketException(callError(QAbstractSocket::OperationError, "Connect",
                                         QStringLiteral("The socket is already open")));
    if (m_addresses.isEmpty())
        throw ESocketException(callError(QAbstractSocket::SocketAddressNotAvailableError, "Connect",
                                         QStringLiteral("No host address is set")));
    m_portNumber = portNumber();
    useSocketFor(m_tls);
    {
        // Whatever an ended connection left unread goes now, silently.
        const QSignalBlocker blocker(m_socket.get());
        m_socket->abort();
    }
    if (m_tls)
        configureTls(*sslSocket());
    m_socket->setReadBufferSize(ReadBufferSize);
    m_lastError.clear();
    m_socketError = QAbstractSocket::UnknownSocketError;
    m_socketErrorText.clear();
    m_sslErrorText.clear();
    m_peerCertificate.reset();
    m_certificateErrors.clear();
    m_certificateChanged = false;
    m_sessionResumed = false;
    m_tlsFailure = TlsFailure::None;
    m_handshaking = false;
    m_pinSuperseded = false;
    m_upgrading = false;
    m_connectionUpgradable = m_upgradable && !m_tls;
    m_receiveError = 0;
    m_receiveErrorText.clear();
    ++m_connection;
    m_state = wsConnecting;
    connectToAddress(0);
}

void TWSocket::connectToAddress(int index)
{
    m_addressIndex = index;
    const QHostAddress& address = m_addresses.at(index);
    if (m_tls)
        sslSocket()->connectToHostEncrypted(address.toString(), m_portNumber, m_peerName);
    else
        m_socket->connectToHost(address, m_portNumber);
}

bool TWSocket::WaitForState(SocketState state, int count)
{
    if (!m_wait)
        throw ESocketException(QStringLiteral("No wait object assigned"));
    if (m_state == state)
        return true;
    if (m_state == wsClosed)
        return false;
    if (!runWait(TWait::Limit::Countdown, count,
                 [this, state] { return m_state == state || m_state == wsClosed; }))
        return false;
    return m_state == state;
}

bool TWSocket::runWait(TWait::Limit limit, int count, const std::function<bool()>& done)
{
    PendingWait pending;
    pending.done = done;
    pending.wait = m_wait;
    m_waits.push_back(&pending);

    if (limit == TWait::Limit::Countdown)
        m_wait->setCaption(QString::number(count));
    m_wait->RunOwned([&pending](int runId) { pending.runId = runId; }, limit);
    if (pending.socketDestroyed)
        return false;
    m_waits.erase(std::find(m_waits.begin(), m_waits.end(), &pending));
    return true;
}

void TWSocket::wakeWaits()
{
    // A copy: ending a run does not return to us before this loop is done,
    // but a condition may read from the socket.
    const std::vector<PendingWait*> waits = m_waits;
    for (PendingWait* pending : waits) {
        if (pending->runId != 0 && pending->wait && pending->done())
            pending->wait->StopRun(pending->runId);
    }
}

int TWSocket::ReadLine(int count, QString& line)
{
    LineReader reader(LineLimit, LineReader::Overflow::Cut);
    return readLine(count, line, reader);
}

int TWSocket::ReadWholeLine(int count, QString& line, int keep, qint64 bound)
{
    LineReader reader(keep, LineReader::Overflow::Discard, bound);
    return readLine(count, line, reader);
}

int TWSocket::readLine(int count, QString& line, LineReader& reader)
{
    if (!m_wait)
        throw ESocketException(QStringLiteral("No wait object assigned"));
    m_lineComplete = false;
    m_lineOverlong = false;
    if (!reader.takeFrom(*m_socket) && m_state != wsClosed) {
        const bool socketAlive = runWait(TWait::Limit::Countdown, count, [this, &reader] {
            return reader.takeFrom(*m_socket) || m_state == wsClosed;
        });
        if (!socketAlive) {
            line = reader.text();
            return static_cast<int>(line.size());
        }
    }
    // What came in together with the peer's close is still readable.
    if (!reader.takeFrom(*m_socket) && m_receiveError != 0)
        raiseReceiveError();

    line = reader.text();
    m_lineComplete = reader.isComplete();
    m_lineOverlong = reader.isOverlong();
    if (reader.wasCut()) {
        // A copy: the handler may replace OnLineTooLong.
        const auto handler = OnLineTooLong;
        if (handler)
            handler(this);
    }
    return static_cast<int>(line.size());
}

void TWSocket::SendStr(const QByteArray& data)
{
    if (m_state != wsConnected)
        throw ESocketException(callError(QAbstractSocket::OperationError, "SendStr",
                                         QStringLiteral("The socket is not connected")));
    if (m_socket->write(data) != data.size())
        throw ESocketException(callError(m_socket->error(), "SendStr", m_socket->errorString()));
}

bool TWSocket::StartTls()
{
    if (m_state != wsConnected || !m_connectionUpgradable || sslSocket())
        throw ESocketException(callError(QAbstractSocket::OperationError, "StartTls",
                                         QStringLiteral("The socket is not an open plain connection")));
    if (m_socket->bytesAvailable() > 0) {
        // Bytes sent before the handshake could later be read as if they had
        // come encrypted: a planted reply.
        Close();
        m_lastError = QStringLiteral("The server sent data before the TLS handshake");
        m_tlsFailure = TlsFailure::NotTls;
        return false;
    }
    finishTlsPreparation();
    auto ssl = std::make_unique<QSslSocket>();
    configureTls(*ssl);
    ssl->setPeerVerifyName(m_peerName);
    ssl->setReadBufferSize(ReadBufferSize);
    if (!handOverTo(*ssl)) {
        const QString reason = m_lastError;
        Close();
        m_lastError = reason;
        m_tlsFailure = TlsFailure::Other;
        return false;
    }
    // The plain socket closes only its own descriptor: the connection lives
    // on in the copy the TLS socket now holds.
    dropSocket();
    m_socket = std::move(ssl);
    connectSocketSignals();
    m_lastError.clear();
    m_sslErrorText.clear();
    m_socketError = QAbstractSocket::UnknownSocketError;
    m_socketErrorText.clear();
    m_tlsFailure = TlsFailure::None;
    m_upgrading = true;
    m_state = wsConnecting;
    sslSocket()->startClientEncryption();
    return true;
}

void TWSocket::PrepareTls()
{
    // Qt keeps its TLS set-up for the whole process: once is enough.
    static std::atomic_flag started = ATOMIC_FLAG_INIT;
    if (started.test_and_set())
        return;
    try {
        // Qt guards its TLS set-up for use from any thread.
        m_tlsPreparation = std::async(std::launch::async, [] {
            if (QSslSocket::supportsSsl())
                QSslConfiguration::defaultConfiguration();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the handshake does it all itself, as before.
    }
}

bool TWSocket::handOverTo(QSslSocket& ssl)
{
    // What was written in the clear (the command that asked for TLS) goes
    // out before the connection changes hands.
    m_socket->flush();
    if (m_socket->bytesToWrite() > 0) {
        m_lastError = QStringLiteral("The connection could not send its data before the TLS handshake");
        return false;
    }
    // Close-on-exec, as Qt's own descriptors are: programs started later
    // must not hold the mail connection open.
    const int descriptor = ::fcntl(static_cast<int>(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        m_lastError =
            QStringLiteral("The connection could not be handed to TLS: %1").arg(qt_error_string(errno));
        return false;
    }
    if (!ssl.setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        ::close(descriptor);
        m_lastError = QStringLiteral("The connection could not be handed to TLS: %1").arg(ssl.errorString());
        return false;
    }
    return true;
}

void TWSocket::Close()
{
    const QSignalBlocker blocker(m_socket.get());
    if (m_state == wsClosed) {
        m_socket->abort();
        return;
    }
    ++m_connection;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    endConnection(0);
}

void TWSocket::handleSignal(void (TWSocket::*handler)())
{
    const QPointer<TWSocket> self(this);
    ++m_inSocketSignal;
    (this->*handler)();
    if (self)
        --m_inSocketSignal;
}

void TWSocket::onConnected()
{
    if (m_state != wsConnecting)
        return;
    // With TLS the connection is usable only once the handshake is done and
    // the certificate has been verified.
    if ((m_tls || m_upgrading) && !sslSocket()->isEncrypted()) {
        m_handshaking = true;
        return;
    }
    m_handshaking = false;
    m_upgrading = false;
    m_state = wsConnected;
    wakeWaits();
}

void TWSocket::onEncrypted()
{
    QSslSocket* ssl = sslSocket();
    m_peerCertificate = ssl->peerCertificate();
    if (TlsFailures::isWeakKey(*m_peerCertificate)) {
        m_tlsFailure = TlsFailure::WeakKey;
        m_sslErrorText = QStringLiteral("The server's certificate has a weak key");
        m_socketError = QAbstractSocket::SslHandshakeFailedError;
        ssl->abort();
        return;
    }
    // The handshake got here with another certificate than the pinned one
    // only when the system's authorities vouch for it (a refused one would
    // have stopped in onSslErrors): it replaces the pin, as a server that
    // moved from a certificate of its own to one of a known authority does.
    m_pinSuperseded = !m_pinnedSha256.isEmpty() && Sha256Of(*m_peerCertificate) != m_pinnedSha256;
    m_sessionResumed = m_sessions.handshakeDone(*ssl, sessionKey());
    m_sessions.keep(*ssl, sessionKey());
    onConnected();
}

void TWSocket::onNewSessionTicket()
{
    // Only a connection that passed every check hands on its session.
    QSslSocket* ssl = sslSocket();
    if (ssl && m_state == wsConnected && ssl->isEncrypted())
        m_sessions.keep(*ssl, sessionKey());
}

void TWSocket::onReadyRead()
{
    const auto handler = OnDataAvailable;
    if (handler) {
        const QPointer<TWSocket> self(this);
        handler(this, 0);
        if (!self)
            return;
    }
    wakeWaits();
}

void TWSocket::onError()
{
    m_socketError = m_socket->error();
    m_socketErrorText = m_socket->errorString();
    scheduleEndCheck();
}

void TWSocket::onSslErrors()
{
    QSslSocket* ssl = sslSocket();
    if (!ssl)
        return;
    m_peerCertificate = ssl->peerCertificate();
    const QList<QSslError> errors = ssl->sslHandshakeErrors();
    const bool weak = TlsFailures::isWeakKey(*m_peerCertificate);
    if (!weak && !m_pinnedSha256.isEmpty() && Sha256Of(*m_peerCertificate) == m_pinnedSha256) {
        // The user has seen this very certificate and chose to trust it.
        ssl->ignoreSslErrors(errors);
        return;
    }
    m_certificateErrors = errors;
    m_certificateChanged = !m_pinnedSha256.isEmpty() && Sha256Of(*m_peerCertificate) != m_pinnedSha256;
    m_tlsFailure = weak                   ? TlsFailure::WeakKey
                   : m_certificateChanged ? TlsFailure::CertificateChanged
                                          : TlsFailure::CertificateRefused;
    QStringList reasons;
    for (const QSslError& error : errors) {
        if (!reasons.contains(error.errorString()))
            reasons.append(error.errorString());
    }
    m_sslErrorText = reasons.join(QStringLiteral("; "));
}

void TWSocket::onStateChanged()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        scheduleEndCheck();
}

void TWSocket::scheduleEndCheck()
{
    // Qt reports the error and the state change in an order of its own, and
    // still runs code of its own after them: the end is handled once both are
    // in, outside the socket's signals.
    QMetaObject::invokeMethod(
        this,
        [this, connection = m_connection] {
            if (connection == m_connection)
                checkEnded();
        },
        Qt::QueuedConnection);
}

void TWSocket::checkEnded()
{
    if (m_state == wsClosed)
        return;
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Qt leaves the connection open after some errors (a TLS record that
        // does not decrypt), yet nothing more can be read from it.
        if (m_socketError == QAbstractSocket::UnknownSocketError ||
            m_socketError == QAbstractSocket::TemporaryError)
            return;
        const QSignalBlocker blocker(m_socket.get());
        m_socket->abort();
    }
    const QAbstractSocket::SocketError error = m_socketError;
    if (m_state == wsConnecting) {
        // A failed upgrade ends the connection: it is never tried again
        // somewhere else in the clear.
        if (!m_upgrading && !isTlsError(error) && m_addressIndex + 1 < m_addresses.size()) {
            m_socketError = QAbstractSocket::UnknownSocketError;
            m_socketErrorText.clear();
            connectToAddress(m_addressIndex + 1);
            return;
        }
        m_lastError = !m_sslErrorText.isEmpty()      ? m_sslErrorText
                      : !m_socketErrorText.isEmpty() ? m_socketErrorText
                                                     : m_socket->errorString();
        if ((m_handshaking || m_upgrading) && m_tlsFailure == TlsFailure::None)
            m_tlsFailure = TlsFailures::classify(error, m_lastError);
        m_upgrading = false;
        endConnection(error);
        return;
    }
    // A close or a reset by the peer is the normal end of a session; any
    // other error is reported to the next read.
    if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::UnknownSocketError) {
        m_receiveError = error;
        m_receiveErrorText = m_socketErrorText;
        endConnection(error);
        return;
    }
    endConnection(0);
}

void TWSocket::endConnection(int error)
{
    m_state = wsClosed;
    wakeWaits();
    const auto handler = OnSessionClosed;
    if (handler)
        handler(this, error);
}

void TWSocket::raiseReceiveError()
{
    const int code = m_receiveError;
    const QString text = m_receiveErrorText;
    m_receiveError = 0;
    m_receiveErrorText.clear();
    throw ESocketException(callError(code, "ReadLine", text));
}

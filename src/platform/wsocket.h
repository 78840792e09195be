// TWSocket: a TCP or TLS socket whose waits keep the event loop turning.
#pragma once

#include "platform/tlsfailure.h"
#include "platform/tlssessions.h"
#include "platform/wait.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class LineReader;
class QSslSocket;
class QTcpSocket;

// The error of a socket call, with the socket layer's own text.
class ESocketException : public std::runtime_error
{
public:
    explicit ESocketException(const QString& message);
    QString Message() const { return m_message; }

private:
    QString m_message;
};

enum SocketState
{
    wsClosed,
    wsConnecting,
    wsConnected
};

// A TCP (optionally TLS) socket whose waits run a TWait, so the event loop
// keeps turning while the peer thinks. Received bytes stay queued until
// ReadLine takes them.
class TWSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr int LineLimit = 254;

    explicit TWSocket(QObject* parent = nullptr);
    ~TWSocket() override;

    // Settable only while closed (otherwise ESocketException).
    QString Proto() const { return m_proto; }
    void setProto(const QString& proto);
    // A decimal port or a service name looked up for Proto ("pop3" is 110).
    QString Port() const { return m_port; }
    void setPort(const QString& port);
    // Host name or address; blanks around it are ignored. A name is resolved
    // at once, inside a wait, so the window keeps painting; a name that does
    // not resolve raises "SetAddr: Cannot convert host address '%s'".
    QString Addr() const { return m_addrText; }
    void setAddr(const QString& addr);

    // Implicit TLS, verified against the system's authorities plus CaFile.
    // Both take effect at the next Connect.
    bool Tls() const { return m_tls; }
    void setTls(bool tls);
    QString CaFile() const { return m_caFile; }
    void setCaFile(const QString& pemFile);
    // A plain connection that StartTls may later turn into TLS; takes effect
    // at the next Connect.
    bool Upgradable() const { return m_upgradable; }
    void setUpgradable(bool upgradable);
    // The SHA-256 digest of the one server certificate the user chose to
    // trust: a TLS connection then accepts that certificate, whatever its
    // chain or name, and refuses every other that the usual checks refuse;
    // one they accept replaces the pin (PinSuperseded). Empty: the usual checks.
    QByteArray PinnedSha256() const { return m_pinnedSha256; }
    void setPinnedSha256(const QByteArray& digest);

    TWait* WaitCtrl() const;
    void setWaitCtrl(TWait* wait);

    // Starts an asynchronous connect; State becomes wsConnecting.
    void Connect();
    // Runs the wait with count ticks until State is state, the socket closes,
    // or the count runs out. True when State is state at the end.
    bool WaitForState(SocketState state, int count);
    // The next line of the byte stream without CR or LF, waiting up to count
    // ticks for it to complete; whatever has arrived when the wait ends.
    // A line is cut at LineLimit characters (OnLineTooLong fires; the rest is
    // the next line); a line of exactly LineLimit characters is not cut.
    int ReadLine(int count, QString& line);
    // As ReadLine, but a line is read whole and only its first keep
    // characters are returned; the rest of it is discarded. A line that goes
    // on beyond bound bytes (none when negative) is given up there, neither
    // complete nor waited for any longer: LastLineOverlong tells.
    int ReadWholeLine(int count, QString& line, int keep, qint64 bound = -1);
    // Whether the last ReadLine or ReadWholeLine read a whole line (ended by
    // its LF, or cut at the limit). Lines that arrived before the peer's
    // close are whole and still read; a part line means the line was lost.
    bool LastLineComplete() const { return m_lineComplete; }
    bool LastLineOverlong() const { return m_lineOverlong; }
    void SendStr(const QByteArray& data);
    // Starts the TLS handshake on the open plain connection (an Upgradable
    // one), with the same checks as implicit TLS; State is wsConnecting until
    // it is done, then wsConnected again, or wsClosed when it failed
    // (LastErrorText says why). False, with the connection closed, when the
    // peer already sent bytes that would pass as encrypted ones, or when the
    // connection could not be handed to the TLS layer.
    bool StartTls();
    // Starts loading the TLS libraries and their set-up in a thread of its
    // own, for a connection that will turn to TLS: done while the server
    // prepares its greeting, the handshake need not wait for it. Only the
    // first call in the process does anything; this socket's next TLS
    // set-up waits until it is done.
    void PrepareTls();
    // Whether the connection is encrypted now.
    bool Encrypted() const;
    // The address of the connected peer; null when not connected.
    QHostAddress PeerAddress() const;
    void Close();
    SocketState State() const { return m_state; }
    // Why the last connect failed (refused, TLS verification, ...), for users.
    QString LastErrorText() const { return m_lastError; }
    // The certificate the server showed in the last handshake, and the
    // reasons it was not trusted (none when it was, or when it matched the
    // pin); CertificateChanged when a pinned connection met another one.
    // HasPeerCertificate asks without loading the TLS libraries.
    bool HasPeerCertificate() const { return m_peerCertificate.has_value(); }
    QSslCertificate PeerCertificate() const;
    QList<QSslError> CertificateErrors() const { return m_certificateErrors; }
    bool CertificateChanged() const { return m_certificateChanged; }
    // Whether the TLS handshake of the open connection resumed the session of
    // an earlier connection to the same server (no certificate was sent; the
    // one of the first handshake holds). Each socket keeps the last session
    // of each server it spoke to, in memory only.
    bool SessionResumed() const { return m_sessionResumed; }
    // Why the last TLS handshake failed; None after one that succeeded, and
    // for a plain connection. A certificate with a weak key is refused even
    // when it is the pinned one.
    TlsFailure LastTlsFailure() const { return m_tlsFailure; }
    // The open connection's certificate is not the pinned one, but the
    // system's authorities vouch for it: the pin has had its day.
    bool PinSuperseded() const { return m_pinSuperseded; }
    static QByteArray Sha256Of(const QSslCertificate& certificate);
    // A digest as people compare them: hex pairs in capitals, with colons.
    static QString FingerprintText(const QByteArray& digest);

    std::function<void(QObject* sender, int error)> OnSessionClosed;
    std::function<void(QObject* sender)> OnLineTooLong;
    std::function<void(QObject* sender, int error)> OnDataAvailable;

private:
    struct PendingWait;

    QList<QHostAddress> resolve(const QString& name);
    quint16 portNumber() const;
    void finishTlsPreparation();
    void configureTls(QSslSocket& ssl);
    void connectToAddress(int index);
    // Runs the wait control until done() holds (or, with Limit::Countdown,
    // count ticks pass). False when this socket was destroyed meanwhile: the
    // caller must then touch none of its members.
    [[nodiscard]] bool runWait(TWait::Limit limit, int count, const std::function<bool()>& done);
    void wakeWaits();
    int readLine(int count, QString& line, LineReader& reader);
    void handleSignal(void (TWSocket::*handler)());
    // Makes m_socket a TLS or a plain socket, as the next connection needs.
    void useSocketFor(bool tls);
    // Drops the current socket object; it goes later when it still runs code
    // after one of its signals.
    void dropSocket();
    // Gives ssl its own descriptor of the open plain connection; false, with
    // m_lastError set, when that cannot be done.
    bool handOverTo(QSslSocket& ssl);
    void connectSocketSignals();
    QSslSocket* sslSocket() const;
    void onConnected();
    void onReadyRead();
    void onStateChanged();
    void onError();
    void onSslErrors();
    void onEncrypted();
    void onNewSessionTicket();
    QString sessionKey() const;
    void scheduleEndCheck();
    void checkEnded();
    void endConnection(int error);
    [[noreturn]] void raiseReceiveError();

    QString m_proto = QStringLiteral("tcp");
    QString m_port;
    quint16 m_portNumber = 0;
    QString m_addrText;
    QString m_peerName; // the trimmed Addr, for the TLS name check
    QList<QHostAddress> m_addresses;
    int m_addressIndex = 0;
    bool m_tls = false;
    bool m_upgradable = false;
    bool m_upgrading = false;            // a StartTls handshake is under way
    bool m_connectionUpgradable = false; // Upgradable as it was at Connect
    QString m_caFile;
    QByteArray m_pinnedSha256;
    // Only after a handshake: an empty certificate alone loads the TLS
    // libraries.
    std::optional<QSslCertificate> m_peerCertificate;
    QList<QSslError> m_certificateErrors;
    bool m_certificateChanged = false;
    TlsSessions m_sessions;
    bool m_sessionResumed = false;
    TlsFailure m_tlsFailure = TlsFailure::None;
    bool m_handshaking = false; // connected, the TLS handshake under way
    bool m_pinSuperseded = false;
    QPointer<TWait> m_wait;
    SocketState m_state = wsClosed;
    QString m_lastError;
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    QString m_socketErrorText;
    QString m_sslErrorText;
    int m_receiveError = 0;
    QString m_receiveErrorText;
    bool m_lineComplete = false;
    bool m_lineOverlong = false;
    int m_connection = 0; // counts connections, so a stale queued check is ignored
    int m_inSocketSignal = 0;
    std::vector<PendingWait*> m_waits; // each lives on its wait's stack
    // A plain QTcpSocket unless the connection uses TLS: plain POP3 then never
    // loads the TLS libraries. StartTls hands the open connection over to a
    // QSslSocket.
    std::unique_ptr<QTcpSocket> m_socket;
    // PrepareTls's work; waited for before this socket's TLS set-up, and by
    // the destructor.
    std::future<void> m_tlsPreparation;
};

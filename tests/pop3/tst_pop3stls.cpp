// TPop3Client's encryption of plain connections (STLS) and its trust in a
// server's own certificate, against the scripted server: the exact bytes,
// and that nothing of the login crosses the wire in the clear when a server
// offers STLS, whatever goes wrong.

#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "recordingproxy.h"
#include "scriptedpop3server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <fcntl.h>
#include <memory>

namespace {

// The script language: "S:" is a line the server sends, "C:" one it expects. This list has STLS
// but no RESP-CODES, and the one in loginAfterTls has it the other way round, so Capabilities()
// shows which of the two the client kept.
const char capaWithStls[] = R"(
    S: +OK ready
    C: CAPA
    S: +OK
    S: USER
    S: STLS
    S: .
)";

// The rest of a session once TLS stands: a fresh CAPA and the login.
const char loginAfterTls[] = R"(
    C: CAPA
    S: +OK
    S: USER
    S: RESP-CODES
    S: .
    C: USER ann
    S: +OK
    C: PASS s3cret
    S: +OK
    C: STAT
    S: +OK 2 300
    C: QUIT
    S: +OK bye
)";

QString script(const char* head, const QString& rest = {})
{
    return QLatin1String(head) + rest;
}

// The open sockets of this process that a program started now would inherit.
QStringList inheritedSockets()
{
    QStringList found;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The links of sockets point to names like "socket:[123]", which do not exist as files.
    // QDir::System is needed for such links to be listed at all.
    const QStringList names = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Qt makes the target absolute by putting the link's directory in front, so the name is
        // searched for and not expected at the start.
        const QString target = QFile::symLinkTarget(fds.filePath(name));
        if (!target.contains(QLatin1String("socket:")))
            continue;
        // A descriptor that was closed since the listing, such as the one used to read the
        // directory, gives -1 and is passed over.
        const int flags = ::fcntl(name.toInt(), F_GETFD);
        // Without FD_CLOEXEC a descriptor stays open across exec, and a started program would hold
        // the connection.
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            found.append(name + QLatin1Char(' ') + target);
    }
    return found;
}

} // namespace

// The client, the scripted server and the proxy between them all live in this process. init()
// makes the client, most tests then call startServer() with their script, and cleanup() takes
// everything down. Two records are compared: the server's received() shows the lines it
// understood, decrypted ones included, and the proxy's fromClients() shows the raw bytes on the
// wire.
class TestPop3Stls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stlsIsTakenWhenOffered();
    void encryptedConnectionIsNotInherited();
    void stlsFailureEndsTheConnection_data();
    void stlsFailureEndsTheConnection();
    void plainServerWithoutStls_data();
    void plainServerWithoutStls();
    void pinnedCertificate_data();
    void pinnedCertificate();
    void weakKeyIsRefusedEvenPinned_data();
    void weakKeyIsRefusedEvenPinned();
    void clearTextLoginIsAskedFirst_data();
    void clearTextLoginIsAskedFirst();

private:
    // Starts the server and the proxy and points the client at the proxy. Call it once per test,
    // before the client connects.
    void startServer(const QString& script);
    // Reads the proxy's record, so it may only be used after startServer().
    bool loginSentInTheClear() const;

    QTemporaryDir m_certDir;
    // A certificate that no server here presents. It is pinned to play the part of one that has
    // changed since.
    QTemporaryDir m_otherCertDir;
    std::unique_ptr<Pop3TestClient> m_pop;
    std::unique_ptr<ScriptedPop3Server> m_server;
    // Null in the tests that connect to their server directly.
    std::unique_ptr<RecordingProxy> m_proxy;
};

void TestPop3Stls::initTestCase()
{
    QString problem;
    QVERIFY2(ScriptedPop3Server::createTestCertificate(m_certDir.path(), &problem), qPrintable(problem));
    QVERIFY2(ScriptedPop3Server::createTestCertificate(m_otherCertDir.path(), &problem), qPrintable(problem));
}

void TestPop3Stls::init()
{
    m_pop = scriptedServerTestClient();
    m_pop->client.setUserName(QStringLiteral("ann"));
    m_pop->client.setPassWord(QStringLiteral("s3cret"));
    // The server's certificate is its own authority, so naming it here makes it trusted. Tests
    // that want it untrusted set an empty file name.
    m_pop->client.setCaFile(m_certDir.filePath(QStringLiteral("cert.pem")));
}

void TestPop3Stls::cleanup()
{
    // From the client inwards: its connection ends first, then the proxy that forwards it, then
    // the server.
    m_pop.reset();
    m_proxy.reset();
    m_server.reset();
}

void TestPop3Stls::startServer(const QString& text)
{
    // The order matters: the proxy needs the server's port, which is known once the server
    // listens, and the client needs the proxy's address.
    m_server = std::make_unique<ScriptedPop3Server>();
    QVERIFY(m_server->listenStls(m_certDir.filePath(QStringLiteral("cert.pem")),
                                 m_certDir.filePath(QStringLiteral("key.pem"))));
    m_server->addScript(text);
    // Between client and server, to see what really crosses the wire.
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(QHostAddress(QHostAddress::LocalHost), m_server->port()));
    // Not the server's address, or the traffic would bypass the record.
    m_pop->client.setHost(m_proxy->address());
}

bool TestPop3Stls::loginSentInTheClear() const
{
    const QByteArray wire = m_proxy->fromClients();
    // Any trace of a login counts, even a user name without a password. Under TLS these words
    // cannot be read in the bytes. plainServerWithoutStls() expects true for a plain login, which
    // shows that the search does find one.
    return wire.contains("USER") || wire.contains("PASS") || wire.contains("s3cret");
}

void TestPop3Stls::stlsIsTakenWhenOffered()
{
    // "TLS" on a line of its own makes the server begin the handshake at that point.
    startServer(script(capaWithStls, QStringLiteral("C: STLS\nS: +OK Begin TLS negotiation\nTLS\n") +
                                         QLatin1String(loginAfterTls)));
    // This one call connects, asks for the capabilities, upgrades, asks again, logs in and sends
    // STAT.
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QCOMPARE(m_pop->client.MsgCount(), 2);
    QVERIFY(m_pop->client.Encrypted());
    // The list from before TLS is gone; the one asked under TLS counts.
    QCOMPARE(m_pop->client.Capabilities(), QStringList({"USER", "RESP-CODES"}));
    QVERIFY(m_pop->client.Quit());

    // CAPA appears twice: what was learned before the handshake could have been altered on the
    // way, so it must be asked again under TLS.
    QCOMPARE(m_server->received(0), QList<QByteArray>({"CAPA\r\n", "STLS\r\n", "CAPA\r\n", "USER ann\r\n",
                                                       "PASS s3cret\r\n", "STAT\r\n", "QUIT\r\n"}));
    // In the clear only what came before the handshake.
    QVERIFY(m_proxy->fromClients().startsWith("CAPA\r\nSTLS\r\n"));
    QVERIFY(!loginSentInTheClear());

    const QString fingerprint =
        TWSocket::FingerprintText(TWSocket::Sha256Of(m_pop->client.PeerCertificate()));
    // 32 bytes of two hex digits each, with a separator between them: 32 * 3 - 1 = 95 characters.
    QCOMPARE(fingerprint.size(), 32 * 3 - 1);
    // The trace marks what was sent with ">", replies with "<" and the lines of a list with "|".
    // The fingerprint stands between the reply to STLS and the second CAPA, the moment at which
    // encryption begins.
    const QStringList expectedStart = {
        "Connected with POP3 server",
        "< +OK ready",
        "> CAPA",
        "< +OK",
        "| USER",
        "| STLS",
        "> STLS",
        "< +OK Begin TLS negotiation",
        "TLS started, server certificate SHA-256 " + fingerprint,
        "> CAPA",
    };
    QCOMPARE(m_pop->trace.mid(0, expectedStart.size()), expectedStart);
    // The server may finish its script shortly after Quit() returns, so this waits; the errors are
    // complete only then.
    QTRY_VERIFY(m_server->scriptsDone());
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
}

void TestPop3Stls::encryptedConnectionIsNotInherited()
{
    startServer(script(capaWithStls, QStringLiteral("C: STLS\nS: +OK Begin TLS negotiation\nTLS\n") +
                                         QLatin1String(loginAfterTls)));
    // Checked before connecting too. The listening sockets of server and proxy belong to this
    // process, and if one of them were inheritable, the check after the handshake would say
    // nothing about the client.
    QVERIFY2(inheritedSockets().isEmpty(), qPrintable(inheritedSockets().join(QLatin1Char('\n'))));
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Encrypted());
    // The connection moved to TLS on a descriptor of its own: a program the
    // tray starts must not keep it open.
    QVERIFY2(inheritedSockets().isEmpty(), qPrintable(inheritedSockets().join(QLatin1Char('\n'))));
    QVERIFY(m_pop->client.Quit());
    QTRY_VERIFY(m_server->scriptsDone());
}

void TestPop3Stls::stlsFailureEndsTheConnection_data()
{
    // What follows capaWithStls in the script, beginning with the client's STLS.
    QTest::addColumn<QString>("afterCapa");
    QTest::addColumn<bool>("trustCertificate");
    // A text that ends in "(" leaves the reason open, since it may come from the TLS library.
    QTest::addColumn<QString>("error"); // its start
    QTest::addColumn<bool>("certificateRefused");
    // stop tells why the client refused to go on, tlsFailure what went wrong in the handshake. A
    // timeout or a lost connection before the handshake sets neither.
    QTest::addColumn<SecurityStop>("stop");
    QTest::addColumn<TlsFailure>("tlsFailure");

    // The %1 is filled in by the test, because the proxy's port is not known while the table is
    // built.
    const QString cannotConnect = QStringLiteral("-ERR Can't connect to host '%1'");
    QTest::newRow("STLS refused") << "C: STLS\nS: -ERR not now\n"
                                  << true << "-ERR The server refused STLS, so the password is not sent"
                                  << false << SecurityStop::StlsRefused << TlsFailure::None;
    // The same silence has two outcomes: before the reply to STLS it is an ordinary receive
    // timeout, after the reply a failed handshake.
    QTest::newRow("no answer to STLS")
        << "C: STLS\nSTALL\n"
        << true << "-ERR Receive Timeout" << false << SecurityStop::None << TlsFailure::None;
    QTest::newRow("closed after STLS")
        << "C: STLS\nCLOSE\n"
        << true << "-ERR Disconneced unexpectedly" << false << SecurityStop::None << TlsFailure::None;
    // The server agrees and then goes on in plain text, which must not be read as further replies.
    QTest::newRow("garbage instead of a handshake")
        << "C: STLS\nS: +OK\nS: this is no TLS at all, just text\n"
        << true << cannotConnect + " (" << false << SecurityStop::TlsFailed << TlsFailure::NotTls;
    QTest::newRow("handshake that stalls")
        << "C: STLS\nS: +OK\nSTALL\n"
        << true << cannotConnect + " (the TLS handshake did not finish in time)" << false
        << SecurityStop::TlsFailed << TlsFailure::TimedOut;
    QTest::newRow("closed in the handshake")
        << "C: STLS\nS: +OK\nCLOSE\n"
        << true << cannotConnect + " (" << false << SecurityStop::TlsFailed << TlsFailure::Closed;
    // The second reply comes in the clear together with the first. Kept in a buffer, it could
    // later pass for an answer given under TLS; here it has to make the handshake fail.
    QTest::newRow("reply planted before the handshake")
        << "C: STLS\nR: +OK\\r\\n+OK planted\\r\\n\nTLS\n"
        << true << cannotConnect + " (" << false << SecurityStop::TlsFailed << TlsFailure::NotTls;
    // The handshake works, but nothing vouches for the certificate, since the test clears the CA
    // file for this row.
    QTest::newRow("certificate not trusted")
        << "C: STLS\nS: +OK\nTLS\n"
        << false << cannotConnect + " (" << true << SecurityStop::TlsFailed << TlsFailure::CertificateRefused;
}

void TestPop3Stls::stlsFailureEndsTheConnection()
{
    QFETCH(QString, afterCapa);
    QFETCH(bool, trustCertificate);
    QFETCH(QString, error);
    QFETCH(bool, certificateRefused);
    QFETCH(SecurityStop, stop);
    QFETCH(TlsFailure, tlsFailure);
    startServer(script(capaWithStls, afterCapa));
    // Rows without %1 keep their text as it is.
    error = error.arg(m_proxy->address());
    if (!trustCertificate)
        m_pop->client.setCaFile({});
    // Rows with STALL end only when this limit runs out, so it is kept short.
    m_pop->client.setTimeOut(20);

    QVERIFY(!m_pop->client.Stat());
    QVERIFY2(m_pop->client.ErrorMessage().startsWith(error), qPrintable(m_pop->client.ErrorMessage()));
    // After an open "(" at least 4 more characters must follow, such as a short reason and its
    // closing parenthesis. For a complete text the -1 lets an exact match pass: with 40
    // characters, 40 > 39.
    QVERIFY(m_pop->client.ErrorMessage().size() > error.size() + (error.endsWith(QLatin1Char('(')) ? 3 : -1));
    // The error is the last entry, so nothing was sent or received after it.
    QCOMPARE(m_pop->trace.last(), m_pop->client.ErrorMessage());
    QCOMPARE(m_pop->client.ProtocolState(), pop3Disconnected);
    QVERIFY(!m_pop->client.Encrypted());
    // Nothing in the clear after STLS (a stalled handshake leaves the
    // client's TLS hello with the server, read as lines).
    QCOMPARE(m_server->received(0).mid(0, 2), QList<QByteArray>({"CAPA\r\n", "STLS\r\n"}));
    QVERIFY(!loginSentInTheClear());
    // One connection only: the client must not try again without encryption.
    QCOMPARE(m_server->connectionCount(), 1);
    // The certificate and its errors are available exactly when it was the certificate that was
    // refused, so that it can be shown to the user.
    QCOMPARE(!m_pop->client.CertificateErrors().isEmpty(), certificateRefused);
    QCOMPARE(!m_pop->client.PeerCertificate().isNull(), certificateRefused);
    // Reserved for a certificate that differs from a pinned one; nothing is pinned here.
    QVERIFY(!m_pop->client.CertificateChanged());
    QCOMPARE(m_pop->client.LastSecurityStop(), stop);
    QCOMPARE(m_pop->client.LastTlsFailure(), tlsFailure);
    // The server learns of the closed connection a little later, so this waits.
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestPop3Stls::plainServerWithoutStls_data()
{
    QTest::addColumn<QString>("capa");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("requireStls");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("loggedIn");

    // The two ways of not offering STLS: a list without it, and a server that does not know CAPA.
    // The client must treat them alike.
    const QString withoutStls = QStringLiteral("S: +OK\nS: USER\nS: .\n");
    const QString noCapa = QStringLiteral("S: -ERR unknown command\n");
    // When nothing demands encryption, the login goes ahead in the clear.
    QTest::newRow("CAPA without STLS") << withoutStls << "" << false << false << true;
    QTest::newRow("no CAPA") << noCapa << "" << false << false << true;
    // Encryption can be demanded by the address, by setRequireStls() or by a pinned certificate.
    // Each alone must be enough to stop the login.
    QTest::newRow("CAPA without STLS, pop3+stls address")
        << withoutStls << "pop3+stls://" << false << false << false;
    QTest::newRow("no CAPA, pop3+stls address") << noCapa << "POP3+STLS://" << false << false << false;
    QTest::newRow("CAPA without STLS, STLS required") << withoutStls << "" << true << false << false;
    // A pinned certificate promises TLS: a stripped STLS cannot drop it.
    QTest::newRow("CAPA without STLS, certificate pinned") << withoutStls << "" << false << true << false;
    QTest::newRow("no CAPA, certificate pinned") << noCapa << "" << false << true << false;
}

void TestPop3Stls::plainServerWithoutStls()
{
    QFETCH(QString, capa);
    QFETCH(QString, scheme);
    QFETCH(bool, requireStls);
    QFETCH(bool, pinned);
    QFETCH(bool, loggedIn);
    const QString login =
        QStringLiteral("C: USER ann\nS: +OK\nC: PASS s3cret\nS: +OK\nC: STAT\nS: +OK 0 0\n");
    // When no login may happen the script ends after CAPA, and a USER command would go beyond it.
    startServer(QStringLiteral("S: +OK ready\nC: CAPA\n") + capa + (loggedIn ? login : QString()));
    // Replaces the address set by startServer(): the same proxy, with the row's scheme in front.
    m_pop->client.setHost(scheme + m_proxy->address());
    m_pop->client.setRequireStls(requireStls);
    // Any value of a SHA-256's 32 bytes will do. No handshake takes place, so it is never compared
    // with a certificate.
    if (pinned)
        m_pop->client.setPinnedSha256(QByteArray(32, 'x'));

    QCOMPARE(m_pop->client.Stat(), loggedIn);
    QVERIFY(!m_pop->client.Encrypted());
    if (loggedIn) {
        QCOMPARE(m_server->received(0),
                 QList<QByteArray>({"CAPA\r\n", "USER ann\r\n", "PASS s3cret\r\n", "STAT\r\n"}));
        QVERIFY(loginSentInTheClear());
    } else {
        const QString error =
            QStringLiteral("-ERR The server does not offer STLS, so the password is not sent");
        QCOMPARE(m_pop->client.ErrorMessage(), error);
        QCOMPARE(m_pop->trace.last(), error);
        QCOMPARE(m_pop->client.LastSecurityStop(), SecurityStop::StlsNotOffered);
        QCOMPARE(m_pop->client.ProtocolState(), pop3Disconnected);
        // CAPA is all the server gets: the client hangs up without a QUIT.
        QCOMPARE(m_server->received(0), QList<QByteArray>({"CAPA\r\n"}));
        QVERIFY(!loginSentInTheClear());
        QTRY_COMPARE(m_server->openConnections(), 0);
    }
    QTRY_VERIFY(m_server->scriptsDone());
    QVERIFY2(m_server->errors().isEmpty(), qPrintable(m_server->errors().join(QLatin1Char('\n'))));
}

void TestPop3Stls::pinnedCertificate_data()
{
    QTest::addColumn<bool>("systemTrustsIt"); // through CaFile
    QTest::addColumn<bool>("pinTheServersOwn");
    QTest::addColumn<bool>("implicitTls");
    QTest::addColumn<bool>("loggedIn");

    // The pin alone is enough, both through STLS and with TLS from the first byte.
    QTest::newRow("untrusted certificate, pinned") << false << true << false << true;
    QTest::newRow("untrusted certificate, pinned, pop3s") << false << true << true << true;
    // The pin belongs to the other certificate and no authority vouches for the server's, so the
    // login must not happen.
    QTest::newRow("changed certificate") << false << false << false << false;
    QTest::newRow("changed certificate, pop3s") << false << false << true << false;
    // A certificate the system's authorities vouch for replaces the pin.
    QTest::newRow("changed certificate that a chain vouches for") << true << false << false << true;
}

void TestPop3Stls::pinnedCertificate()
{
    QFETCH(bool, systemTrustsIt);
    QFETCH(bool, pinTheServersOwn);
    QFETCH(bool, implicitTls);
    QFETCH(bool, loggedIn);
    const QString serverCert = m_certDir.filePath(QStringLiteral("cert.pem"));
    const QString pinned =
        pinTheServersOwn ? serverCert : m_otherCertDir.filePath(QStringLiteral("cert.pem"));
    const QList<QSslCertificate> certificate = QSslCertificate::fromPath(pinned);
    // Reading an unreadable file gives an empty list, and first() must not be called on that.
    QCOMPARE(certificate.size(), 1);
    m_pop->client.setPinnedSha256(TWSocket::Sha256Of(certificate.first()));
    if (!systemTrustsIt)
        m_pop->client.setCaFile({});

    // startServer() is not used, since half of the rows need TLS from the first byte and all need
    // a mailbox to log in to. There is no proxy, so loginSentInTheClear() is out of bounds here.
    m_server = std::make_unique<ScriptedPop3Server>();
    const QString key = m_certDir.filePath(QStringLiteral("key.pem"));
    QVERIFY(implicitTls ? m_server->listenTls(serverCert, key) : m_server->listenStls(serverCert, key));
    m_server->serveMailbox(QStringLiteral("ann"), QStringLiteral("s3cret"), {"Subject: hi\n\nbody\n"});
    m_pop->client.setHost((implicitTls ? QStringLiteral("pop3s://") : QString()) + m_server->address());

    QCOMPARE(m_pop->client.Stat(), loggedIn);
    if (loggedIn) {
        QCOMPARE(m_pop->client.MsgCount(), 1);
        QVERIFY(m_pop->client.Encrypted());
        // True only when the certificate was accepted by its chain although it does not match the
        // pin, which tells the caller that the stored pin is out of date.
        QCOMPARE(m_pop->client.PinSuperseded(), !pinTheServersOwn);
        QVERIFY(m_pop->client.Quit());
        return;
    }
    QVERIFY(m_pop->client.CertificateChanged());
    QVERIFY(!m_pop->client.PeerCertificate().isNull());
    // The client hands out the certificate it was shown and keeps the old pin, so both can be put
    // before the user.
    QVERIFY(TWSocket::Sha256Of(m_pop->client.PeerCertificate()) != m_pop->client.PinnedSha256());
    const QString error =
        QStringLiteral("-ERR Can't connect to host '") + m_pop->client.Host() + QLatin1String("' (");
    QVERIFY2(m_pop->client.ErrorMessage().startsWith(error), qPrintable(m_pop->client.ErrorMessage()));
    QCOMPARE(m_pop->client.ProtocolState(), pop3Disconnected);
    // What the server itself read, after any decryption: a login sent under TLS to the wrong
    // certificate would show up here, too.
    const QList<QByteArray> sent = m_server->received(0);
    QVERIFY2(!sent.contains("USER ann\r\n"), qPrintable(QString::fromLatin1(sent.join())));
}

void TestPop3Stls::weakKeyIsRefusedEvenPinned_data()
{
    QTest::addColumn<bool>("pinned");
    QTest::newRow("authority known") << false;
    QTest::newRow("pinned") << true;
}

void TestPop3Stls::weakKeyIsRefusedEvenPinned()
{
    // A TLS server with an RSA-1024 certificate: the openssl tool's own,
    // set to take any key (Qt's server side would not).
    QFETCH(bool, pinned);
    QTemporaryDir weakDir;
    QString problem;
    QVERIFY2(ScriptedPop3Server::createTestCertificate(weakDir.path(), &problem, QStringLiteral("1024")),
             qPrintable(problem));
    const QString cert = weakDir.filePath(QStringLiteral("cert.pem"));
    QProcess server;
    // With both streams merged it does not matter on which of them openssl reports its port.
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free one, which s_server then prints in its ACCEPT line.
    server.start(QStringLiteral("openssl"),
                 {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("-cert"), cert, QStringLiteral("-key"),
                  weakDir.filePath(QStringLiteral("key.pem")), QStringLiteral("-cipher"),
                  QStringLiteral("DEFAULT:@SECLEVEL=0"), QStringLiteral("-naccept"), QStringLiteral("1")});
    QVERIFY(server.waitForStarted());
    // Runs on every way out, a failed check included. It is declared after weakDir and server, so
    // openssl is gone before they are destroyed.
    const auto stop = qScopeGuard([&] {
        server.kill();
        server.waitForFinished();
    });
    QByteArray output;
    // The condition is evaluated again and again, and each time adds what has newly arrived, so a
    // line that comes in pieces is found as well.
    QTRY_VERIFY2((output += server.readAll()).contains("ACCEPT 127.0.0.1:"), output.constData());
    const qsizetype at = output.indexOf("ACCEPT 127.0.0.1:") + 17;
    const QByteArray port = output.mid(at, output.indexOf('\n', at) - at).trimmed();

    const QList<QSslCertificate> certificate = QSslCertificate::fromPath(cert);
    QCOMPARE(certificate.size(), 1);
    // The certificate is trusted in both rows and pinned in the second, which leaves the short key
    // as the reason for the refusal.
    m_pop->client.setCaFile(cert);
    if (pinned)
        m_pop->client.setPinnedSha256(TWSocket::Sha256Of(certificate.first()));
    m_pop->client.setHost(QStringLiteral("pop3s://127.0.0.1:") + QString::fromLatin1(port));
    m_pop->client.setTimeOut(500);
    // Connect() alone: the refusal belongs to the handshake, before any POP3 command.
    QVERIFY(!m_pop->client.Connect());
    QCOMPARE(m_pop->client.LastSecurityStop(), SecurityStop::TlsFailed);
    QCOMPARE(m_pop->client.LastTlsFailure(), TlsFailure::WeakKey);
    QCOMPARE(m_pop->client.PeerCertificate(), certificate.first());
    QVERIFY(!m_pop->client.Encrypted());
}

void TestPop3Stls::clearTextLoginIsAskedFirst_data()
{
    QTest::addColumn<bool>("stlsOffered");
    QTest::addColumn<bool>("answer");
    // How often the question must come up: once for a login in the clear, not at all under TLS.
    QTest::addColumn<int>("asked");
    QTest::newRow("in the clear, declined") << false << false << 1;
    QTest::newRow("in the clear, agreed") << false << true << 1;
    QTest::newRow("through STLS: never asked") << true << false << 0;
}

void TestPop3Stls::clearTextLoginIsAskedFirst()
{
    QFETCH(bool, stlsOffered);
    QFETCH(bool, answer);
    QFETCH(int, asked);
    const QString plainLogin = QStringLiteral(
        "S: +OK ready\nC: CAPA\nS: +OK\nS: USER\nS: .\nC: USER ann\nS: +OK\nC: PASS s3cret\nS: +OK\n"
        "C: STAT\nS: +OK 0 0\n");
    // Without consent the script is cut off just before "C: USER", so it is complete once CAPA has
    // been answered.
    startServer(stlsOffered ? script(capaWithStls,
                                     QStringLiteral("C: STLS\nS: +OK\nTLS\n") + QLatin1String(loginAfterTls))
                            : plainLogin.left(answer ? plainLogin.size() : plainLogin.indexOf(u"C: USER")));
    int questions = 0;
    QByteArray sentBeforeTheAnswer;
    // Called in the middle of Stat(); its result decides whether the login goes on. The locals it
    // refers to outlive both Stat() and the Quit() below.
    m_pop->client.OnClearTextLogin = [&](TPop3Client& client) {
        ++questions;
        // Taken at the moment of the question, to prove further down that only CAPA had been sent
        // and not yet the user name.
        sentBeforeTheAnswer = m_proxy->fromClients();
        // Also refuses when the client passed in is not the one under test.
        return &client == &m_pop->client && answer;
    };
    const bool loggedIn = m_pop->client.Stat();
    QCOMPARE(questions, asked);
    // An encrypted login needs no consent: the STLS row succeeds although its answer is false.
    QCOMPARE(loggedIn, stlsOffered || answer);
    if (asked)
        QCOMPARE(sentBeforeTheAnswer, QByteArray("CAPA\r\n"));
    if (!loggedIn) {
        QCOMPARE(m_pop->client.LastSecurityStop(), SecurityStop::ClearTextDeclined);
        QCOMPARE(m_pop->client.ErrorMessage(), QStringLiteral("-ERR The login was not sent unencrypted"));
        QCOMPARE(m_pop->client.ProtocolState(), pop3Disconnected);
        QVERIFY(!loginSentInTheClear());
    }
    // The script of the STLS row ends with QUIT and would otherwise never be done.
    m_pop->client.Quit();
    QTRY_VERIFY(m_server->scriptsDone());
}

QTEST_MAIN(TestPop3Stls)
#include "tst_pop3stls.moc"

// TWSocket over TLS against a loopback QSslServer with a certificate made by openssl: verification,
// a server that speaks no TLS, garbage after the handshake, an unreadable CA file, and one socket
// used for TLS and plain in turn.
#include "socketfixture.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// Implicit TLS against a loopback server whose certificate the test makes.
class TestWSocketTls : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the tests. A QSKIP or failure here keeps them from running, so
    // each test may count on the certificate file and m_serverConfig being ready.
    void initTestCase();
    void verification_data();
    void verification();
    void plainServerFailsTheHandshake();
    void garbageAfterTheHandshakeRaisesOnRead();
    void unreadableCaFileRaises();
    void oneSocketTlsThenPlainThenTls();

private:
    // This one file serves as the server's certificate and, being self-signed, as the CA file that
    // makes the client trust it.
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }

    QTemporaryDir m_dir;
    QSslConfiguration m_serverConfig;
};

void TestWSocketTls::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("This machine's Qt has no TLS backend");
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("openssl is not installed (Debian package openssl)");
    QVERIFY(m_dir.isValid());

    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                            QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                            QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    QFile keyFile(m_dir.filePath(QStringLiteral("key.pem")));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    QVERIFY(!key.isNull());
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath());
    // fromPath returns an empty list for a file it cannot read, and first() below needs an
    // element.
    QCOMPARE(certificates.size(), 1);
    m_serverConfig = QSslConfiguration::defaultConfiguration();
    m_serverConfig.setLocalCertificate(certificates.first());
    m_serverConfig.setPrivateKey(key);
    m_serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
}

void TestWSocketTls::verification_data()
{
    QTest::addColumn<bool>("trustTheCertificate");
    QTest::addColumn<QString>("address");
    QTest::newRow("self-signed, not trusted") << false << QStringLiteral("127.0.0.1");
    QTest::newRow("trusted through CaFile, by address") << true << QStringLiteral("127.0.0.1");
    QTest::newRow("trusted through CaFile, by name") << true << QStringLiteral("localhost");
}

void TestWSocketTls::verification()
{
    QFETCH(bool, trustTheCertificate);
    QFETCH(QString, address);

    QSslServer server;
    server.setSslConfiguration(m_serverConfig);
    QPointer<QSslSocket> serverSide;
    QByteArray received;
    // QSslServer emits this signal once the server side of the handshake is done, so the greeting
    // goes out encrypted. serverSide and received are filled from here while the client's waits
    // run the event loop.
    connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
        serverSide = qobject_cast<QSslSocket*>(server.nextPendingConnection());
        connect(serverSide, &QSslSocket::readyRead, this, [&] { received += serverSide->readAll(); });
        serverSide->write("+OK secret greeting\r\n");
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    Client client;
    client.socket.setTls(true);
    if (trustTheCertificate)
        client.socket.setCaFile(certificatePath());
    client.socket.setPort(QString::number(server.serverPort()));
    client.socket.setAddr(address);
    client.socket.Connect();
    const bool connected = client.socket.WaitForState(wsConnected, 1000);
    // A count of 0 holds for all rows: a rejected certificate must end the wait without a timeout,
    // just as a good one does.
    QCOMPARE(client.timeouts, 0);

    // In the untrusted row the failed check closes the socket and fires the close handler once,
    // although wsConnected was never reached. The reason stays readable in LastErrorText after the
    // close.
    if (!trustTheCertificate) {
        QVERIFY(!connected);
        QCOMPARE(client.socket.State(), wsClosed);
        QCOMPARE(client.sessionsClosed, 1);
        QCOMPARE(client.socket.LastErrorText(),
                 QStringLiteral("The certificate is self-signed, and untrusted"));
        return;
    }
    QVERIFY2(connected, qPrintable(client.socket.LastErrorText()));
    QString line;
    client.socket.ReadLine(1000, line);
    QCOMPARE(line, QStringLiteral("+OK secret greeting"));

    // Far more than the socket buffers, through the TLS layer.
    serverSide->write(QByteArray(1024 * 1024, 'w') + "\r\n+OK after\r\n");
    // Of 1048576 characters 512 are kept; the rest must be read and dropped through the LF, or the
    // next ReadLine would return a piece of the long line instead of the nine characters of "+OK
    // after".
    QCOMPARE(client.socket.ReadWholeLine(1000, line, 512), 512);
    QCOMPARE(client.socket.ReadLine(1000, line), 9);
    QCOMPARE(line, QStringLiteral("+OK after"));
    QCOMPARE(client.timeouts, 0);
    client.socket.SendStr("QUIT\r\n");
    QTRY_COMPARE(received, QByteArray("QUIT\r\n"));
    client.socket.Close();
    QCOMPARE(client.sessionsClosed, 1);
}

void TestWSocketTls::plainServerFailsTheHandshake()
{
    QTcpServer server;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        // The client's TLS layer takes this text for the server's answer in the handshake and
        // finds no TLS record in it.
        peer->write("+OK plain text is no TLS handshake\r\n");
        peer->disconnectFromHost();
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    Client client;
    client.socket.setTls(true);
    // The certificate is trusted as in the passing rows of verification(), so a missing CA cannot
    // be what makes the connect fail.
    client.socket.setCaFile(certificatePath());
    QVERIFY(!client.connectTo(server.serverPort()));
    QCOMPARE(client.timeouts, 0);
    QCOMPARE(client.sessionsClosed, 1);
    QVERIFY(!client.socket.LastErrorText().isEmpty());
}

void TestWSocketTls::garbageAfterTheHandshakeRaisesOnRead()
{
    QSslServer server;
    server.setSslConfiguration(m_serverConfig);
    QPointer<QSslSocket> serverSide;
    connect(&server, &QSslServer::pendingConnectionAvailable, this,
            [&] { serverSide = qobject_cast<QSslSocket*>(server.nextPendingConnection()); });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    Client client;
    client.socket.setTls(true);
    client.socket.setCaFile(certificatePath());
    QVERIFY(client.connectTo(server.serverPort()));
    // connectTo can return before the server has handed over its socket, and the descriptor is
    // needed next.
    QTRY_VERIFY(serverSide);

    // Bytes that are no TLS record, written past the server's TLS layer.
    const QByteArray garbage(64, 'G');
    // Writing to the descriptor skips the encryption in serverSide->write, so the client gets 64
    // raw bytes where a TLS record is due. The result is compared because a short write would send
    // less.
    QCOMPARE(::write(int(serverSide->socketDescriptor()), garbage.constData(), size_t(garbage.size())),
             ssize_t(garbage.size()));
    QString line;
    // A peer's orderly close lets ReadLine return what it has; a broken TLS stream makes it raise.
    // By the time the exception is caught the socket is closed and the close handler has run once.
    const QString message = expectException([&] { client.socket.ReadLine(1000, line); });
    QVERIFY2(message.startsWith(QStringLiteral("Error ")) &&
                 message.contains(QStringLiteral(" in function ReadLine\r\n")),
             qPrintable(message));
    QCOMPARE(client.socket.State(), wsClosed);
    QCOMPARE(client.sessionsClosed, 1);
    QCOMPARE(client.timeouts, 0);
}

void TestWSocketTls::oneSocketTlsThenPlainThenTls()
{
    // The socket changes kind between connections (a user edits the address
    // from pop3s:// to a plain one and back); each connection speaks its own.
    QSslServer tlsServer;
    tlsServer.setSslConfiguration(m_serverConfig);
    connect(&tlsServer, &QSslServer::pendingConnectionAvailable, this,
            [&] { tlsServer.nextPendingConnection()->write("+OK over TLS\r\n"); });
    QVERIFY(tlsServer.listen(QHostAddress::LocalHost, 0));
    QTcpServer plainServer;
    connect(&plainServer, &QTcpServer::newConnection, this,
            [&] { plainServer.nextPendingConnection()->write("+OK in plain text\r\n"); });
    QVERIFY(plainServer.listen(QHostAddress::LocalHost, 0));

    Client client;
    // Set once for three rounds: the setting must last through the plain connection, or the second
    // TLS round would reject the certificate.
    client.socket.setCaFile(certificatePath());
    const struct
    {
        bool tls;
        quint16 port;
        const char* greeting;
    } connections[] = {{true, tlsServer.serverPort(), "+OK over TLS"},
                       {false, plainServer.serverPort(), "+OK in plain text"},
                       {true, tlsServer.serverPort(), "+OK over TLS"}};
    int closed = 0;
    for (const auto& connection : connections) {
        client.socket.setTls(connection.tls);
        QVERIFY2(client.connectTo(connection.port), qPrintable(client.socket.LastErrorText()));
        QString line;
        client.socket.ReadLine(1000, line);
        QCOMPARE(line, QString::fromLatin1(connection.greeting));
        client.socket.Close();
        // closed goes up by one a round, 1, 2, 3, so a close handler that fired twice or not at
        // all fails in the round where it happened.
        QCOMPARE(client.sessionsClosed, ++closed);
    }
    QCOMPARE(client.timeouts, 0);
}

void TestWSocketTls::unreadableCaFileRaises()
{
    Client client;
    client.socket.setTls(true);
    client.socket.setCaFile(m_dir.filePath(QStringLiteral("missing.pem")));
    // The test starts no server for this port. Connect must raise because of the CA file itself,
    // naming it, and leave the socket closed.
    client.socket.setPort(QStringLiteral("995"));
    client.socket.setAddr(QStringLiteral("127.0.0.1"));
    const QString message = expectException([&] { client.socket.Connect(); });
    QVERIFY2(message.contains(QStringLiteral(" in function Connect\r\n")) &&
                 message.contains(QStringLiteral("missing.pem")),
             qPrintable(message));
    QCOMPARE(client.socket.State(), wsClosed);
}

QTEST_MAIN(TestWSocketTls)
#include "tst_wsockettls.moc"

// TPop3Client against real Dovecot servers in the three set-ups users meet:
// STLS offered with clear-text logins allowed, Debian's default that refuses
// clear-text logins, and a server without TLS. A relay between client and
// server keeps the exact bytes on the wire.

#include "dovecotfixture.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "pop3/responsecode.h"
#include "pop3testclient.h"
#include "recordingproxy.h"

#include <QTcpSocket>
#include <QtTest/QTest>
#include <memory>

class TestPop3DovecotStls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginGoesThroughStls_data();
    void loginGoesThroughStls();
    void secureLoginsOnlyRefusesClearText();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void certificateOfAnUnknownAuthority();
    void strippedStls_data();
    void strippedStls();

private:
    DovecotFixture* fixture(const QString& name);
    // A relay to the plain port, from 127.0.0.3 for the server on 127.0.0.2.
    void relayTo(DovecotFixture& server);

    DovecotFixture m_offered;    // STLS offered, clear text allowed
    DovecotFixture m_secureOnly; // disable_plaintext_auth = yes
    DovecotFixture m_noTls;      // ssl = no
    std::unique_ptr<Pop3TestClient> m_pop;
    std::unique_ptr<RecordingProxy> m_proxy;
};

void TestPop3DovecotStls::initTestCase()
{
    // Dovecot counts a client from its own address as secure: 127.0.0.2
    // serving 127.0.0.3 shows the refusal a remote client meets.
    m_secureOnly.setSetup(DovecotFixture::Setup::SecureLoginsOnly);
    m_secureOnly.setAddress(QStringLiteral("127.0.0.2"));
    m_noTls.setSetup(DovecotFixture::Setup::NoTls);
    POSTLARK_START_DOVECOT(m_offered);
    POSTLARK_START_DOVECOT(m_secureOnly);
    POSTLARK_START_DOVECOT(m_noTls);
}

void TestPop3DovecotStls::init()
{
    m_pop = dovecotTestClient();
}

void TestPop3DovecotStls::cleanup()
{
    m_pop.reset();
    m_proxy.reset();
}

DovecotFixture* TestPop3DovecotStls::fixture(const QString& name)
{
    return name == QLatin1String("offered") ? &m_offered : &m_secureOnly;
}

void TestPop3DovecotStls::relayTo(DovecotFixture& server)
{
    const bool secureOnly = &server == &m_secureOnly;
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(
        QHostAddress(server.address()), server.port(),
        QHostAddress(secureOnly ? QStringLiteral("127.0.0.3") : QStringLiteral("127.0.0.1"))));
    m_pop->client.setHost(m_proxy->address());
    m_pop->client.setCaFile(server.caFile());
    m_pop->client.setUserName(server.user());
    m_pop->client.setPassWord(server.password());
}

void TestPop3DovecotStls::loginGoesThroughStls_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("clear text allowed") << "offered";
    QTest::newRow("secure logins only") << "secure only";
}

void TestPop3DovecotStls::loginGoesThroughStls()
{
    QFETCH(QString, server);
    DovecotFixture& dovecot = *fixture(server);
    QVERIFY(!dovecot.addMail(dovecot.user(), "Subject: hi\r\n\r\nbody\r\n").isEmpty());
    relayTo(dovecot);

    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.MsgCount() >= 1);
    QVERIFY(m_pop->client.Encrypted());
    QVERIFY(m_pop->trace.contains(QStringLiteral("> STLS")));
    QVERIFY(m_pop->trace.contains(QStringLiteral("< +OK Begin TLS negotiation now.")));
    QVERIFY(m_pop->client.Quit());

    const QByteArray wire = m_proxy->fromClients();
    QVERIFY2(wire.startsWith("CAPA\r\nSTLS\r\n"), wire.left(40).toPercentEncoding().constData());
    for (const QByteArray& clear :
         {QByteArray("USER"), QByteArray("PASS"), dovecot.password().toUtf8(), dovecot.user().toUtf8()})
        QVERIFY2(!wire.contains(clear), clear.constData());
}

void TestPop3DovecotStls::secureLoginsOnlyRefusesClearText()
{
    // The same relay, but a login in the clear: the server of this set-up
    // truly refuses it, so the login above can only have gone through STLS.
    relayTo(m_secureOnly);
    QTcpSocket raw;
    QByteArray answer;
    connect(&raw, &QTcpSocket::readyRead, this, [&] { answer += raw.readAll(); });
    raw.connectToHost(QHostAddress::LocalHost, m_proxy->port());
    QTRY_VERIFY(answer.startsWith("+OK"));
    raw.write("USER " + m_secureOnly.user().toUtf8() + "\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(answer.contains("\r\n-ERR"), 10000);
    QVERIFY2(answer.contains("-ERR [AUTH] Plaintext authentication disallowed"), answer.constData());
}

void TestPop3DovecotStls::serverWithoutTls_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("plain address") << "" << true;
    QTest::newRow("pop3+stls address") << "pop3+stls://" << false;
}

void TestPop3DovecotStls::serverWithoutTls()
{
    QFETCH(QString, scheme);
    QFETCH(bool, loggedIn);
    relayTo(m_noTls);
    m_pop->client.setHost(scheme + m_proxy->address());

    QCOMPARE(m_pop->client.Stat(), loggedIn);
    QVERIFY(!m_pop->client.Encrypted());
    QVERIFY(!m_pop->client.HasCapability(QStringLiteral("STLS")));
    const QByteArray wire = m_proxy->fromClients();
    if (loggedIn) {
        // The password went in the clear: the program must say so.
        QVERIFY(wire.contains("PASS " + m_noTls.password().toUtf8() + "\r\n"));
        QVERIFY(m_pop->client.Quit());
    } else {
        QCOMPARE(m_pop->client.ErrorMessage(),
                 QStringLiteral("-ERR The server does not offer STLS, so the password is not sent"));
        QCOMPARE(wire, QByteArray("CAPA\r\n"));
    }
}

void TestPop3DovecotStls::certificateOfAnUnknownAuthority()
{
    relayTo(m_offered);
    m_pop->client.setCaFile({});
    QVERIFY(!m_pop->client.Stat());
    QVERIFY(m_pop->client.ErrorMessage().startsWith(QStringLiteral("-ERR Can't connect to host '")));
    QVERIFY(!m_pop->client.CertificateErrors().isEmpty());
    const QSslCertificate shown = m_pop->client.PeerCertificate();
    QVERIFY(!shown.isNull());
    QVERIFY(!m_proxy->fromClients().contains("USER"));

    // Trusted by its fingerprint, the same certificate is accepted.
    m_pop->client.setPinnedSha256(TWSocket::Sha256Of(shown));
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Encrypted());
    QVERIFY(m_pop->client.Quit());

    // A server that shows another certificate (of another authority) is refused.
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(QHostAddress(m_secureOnly.address()), m_secureOnly.port(),
                            QHostAddress(QStringLiteral("127.0.0.3"))));
    m_pop->client.setHost(m_proxy->address());
    QVERIFY(!m_pop->client.Stat());
    QVERIFY(m_pop->client.CertificateChanged());
    QVERIFY(!m_proxy->fromClients().contains("USER"));
}

void TestPop3DovecotStls::strippedStls_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("guard"); // what the client knows of the server
    QTest::addColumn<bool>("userSent");
    QTest::newRow("TLS reached before") << "offered"
                                        << "required" << false;
    QTest::newRow("certificate pinned") << "offered"
                                        << "pinned" << false;
    QTest::newRow("strict server, nothing known") << "secure only"
                                                  << "" << true;
}

void TestPop3DovecotStls::strippedStls()
{
    // A relay that removes STLS from the server's CAPA, as an attacker on
    // the line would.
    QFETCH(QString, server);
    QFETCH(QString, guard);
    QFETCH(bool, userSent);
    DovecotFixture& dovecot = *fixture(server);
    relayTo(dovecot);
    m_proxy->setStripStls(true);
    if (guard == QLatin1String("required"))
        m_pop->client.setRequireStls(true);
    if (guard == QLatin1String("pinned")) {
        const QList<QSslCertificate> chain =
            QSslCertificate::fromPath(dovecot.directory() + QStringLiteral("/server.pem"));
        QVERIFY(!chain.isEmpty());
        m_pop->client.setPinnedSha256(TWSocket::Sha256Of(chain.first()));
    }

    QVERIFY(!m_pop->client.Stat());
    QVERIFY(m_proxy->fromTarget().contains("STLS"));
    QVERIFY(!m_pop->client.HasCapability(QStringLiteral("STLS")));
    const QByteArray wire = m_proxy->fromClients();
    QVERIFY2(!wire.contains("PASS"), wire.constData());
    QVERIFY(!wire.contains(dovecot.password().toUtf8()));
    QCOMPARE(wire.contains("USER"), userSent);
    if (userSent) {
        // Dovecot refuses the user before any password: told as a server
        // that wants encryption, not as a wrong password.
        QVERIFY2(ResponseCode::refusesClearText(m_pop->client.LastResponse()),
                 qPrintable(m_pop->client.LastResponse()));
        QCOMPARE(ResponseCode::of(m_pop->client.LastResponse(), m_pop->client.Capabilities()),
                 ResponseCode::Auth);
        QCOMPARE(m_pop->client.LastSecurityStop(), SecurityStop::None);
    } else {
        QCOMPARE(m_pop->client.LastSecurityStop(), SecurityStop::StlsNotOffered);
        QCOMPARE(wire, QByteArray("CAPA\r\n"));
    }
    m_pop->client.Quit();
}

QTEST_MAIN(TestPop3DovecotStls)
#include "tst_pop3dovecotstls.moc"

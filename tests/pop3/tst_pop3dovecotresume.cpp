// Checks that turn to TLS with STLS, one client from check to check as the
// program keeps its own, against real Dovecot servers: one that resumes TLS
// sessions (a login process for every connection) and Dovecot's default (a
// process per connection, whose keys die with it). A relay keeps the bytes.

#include "dovecotfixture.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "recordingproxy.h"

#include <QtTest/QTest>
#include <memory>

class TestPop3DovecotResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void laterChecksResumeTheSession();
    void otherTrustStartsAfresh();
    void serverThatDoesNotResume();

private:
    void relayTo(DovecotFixture& server);
    // One check; the bytes the client sent and received during it.
    void check(qsizetype& sent, qsizetype& received);

    DovecotFixture m_resuming;
    DovecotFixture m_default;
    std::unique_ptr<Pop3TestClient> m_pop;
    std::unique_ptr<RecordingProxy> m_proxy;
};

void TestPop3DovecotResume::initTestCase()
{
    m_resuming.setLoginProcessesKept(true);
    POSTLARK_START_DOVECOT(m_resuming);
    POSTLARK_START_DOVECOT(m_default);
}

void TestPop3DovecotResume::init()
{
    m_pop = dovecotTestClient();
}

void TestPop3DovecotResume::cleanup()
{
    m_pop.reset();
    m_proxy.reset();
}

void TestPop3DovecotResume::relayTo(DovecotFixture& server)
{
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(QHostAddress(server.address()), server.port()));
    m_pop->client.setHost(m_proxy->address());
    m_pop->client.setCaFile(server.caFile());
    m_pop->client.setUserName(server.user());
    m_pop->client.setPassWord(server.password());
}

void TestPop3DovecotResume::check(qsizetype& sent, qsizetype& received)
{
    const qsizetype sentBefore = m_proxy->fromClients().size();
    const qsizetype receivedBefore = m_proxy->fromTarget().size();
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(m_pop->client.Encrypted());
    QVERIFY(m_pop->client.Quit());
    sent = m_proxy->fromClients().size() - sentBefore;
    received = m_proxy->fromTarget().size() - receivedBefore;
}

void TestPop3DovecotResume::laterChecksResumeTheSession()
{
    relayTo(m_resuming);
    qsizetype sent = 0, firstReceived = 0;
    check(sent, firstReceived);
    QVERIFY(!m_pop->client.SessionResumed());
    const QSslCertificate certificate = m_pop->client.PeerCertificate();
    QVERIFY(!certificate.isNull());
    for (int i = 0; i < 2; ++i) {
        qsizetype received = 0;
        check(sent, received);
        QVERIFY2(m_pop->client.SessionResumed(), qPrintable(QString::number(i)));
        // No certificate came, yet the one of the first handshake is known.
        QCOMPARE(m_pop->client.PeerCertificate(), certificate);
        QVERIFY2(received + certificate.toDer().size() <= firstReceived,
                 qPrintable(QStringLiteral("%1 against %2").arg(received).arg(firstReceived)));
    }
}

void TestPop3DovecotResume::otherTrustStartsAfresh()
{
    relayTo(m_resuming);
    qsizetype sent = 0, received = 0;
    check(sent, received);
    // The user pins the certificate: that trust makes its own handshake.
    m_pop->client.setPinnedSha256(TWSocket::Sha256Of(m_pop->client.PeerCertificate()));
    check(sent, received);
    QVERIFY(!m_pop->client.SessionResumed());
    check(sent, received);
    QVERIFY(m_pop->client.SessionResumed());
    // A pin of another certificate is other trust again: a handshake of its
    // own, where the authority that vouches for the server replaces the pin.
    m_pop->client.setPinnedSha256(QByteArray(32, 'x'));
    QVERIFY2(m_pop->client.Stat(), qPrintable(m_pop->traceText()));
    QVERIFY(!m_pop->client.SessionResumed());
    QVERIFY(m_pop->client.PinSuperseded());
    QVERIFY(!m_pop->client.CertificateChanged());
    m_pop->client.Quit();
}

void TestPop3DovecotResume::serverThatDoesNotResume()
{
    relayTo(m_default);
    qsizetype firstSent = 0, received = 0;
    check(firstSent, received);
    qsizetype offeredSent = 0;
    check(offeredSent, received);
    QVERIFY(!m_pop->client.SessionResumed());
    // Refused once, the session is offered no more: the hello is as small as
    // the first one again.
    for (int i = 0; i < 2; ++i) {
        qsizetype sent = 0;
        check(sent, received);
        QVERIFY(!m_pop->client.SessionResumed());
        QCOMPARE(sent, firstSent);
    }
    QVERIFY2(offeredSent > firstSent, qPrintable(QStringLiteral("%1 %2").arg(offeredSent).arg(firstSent)));
}

QTEST_GUILESS_MAIN(TestPop3DovecotResume)
#include "tst_pop3dovecotresume.moc"

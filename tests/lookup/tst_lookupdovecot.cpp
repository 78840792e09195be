// From the mail address alone to a real Dovecot: the server lookup finds it
// by DNS (the test's own DNS server, in a network of the test's own), and
// the POP3 client logs in to the address found, encrypted.

#include "dovecotfixture.h"
#include "lookup/serverlookup.h"
#include "pop3/pop3client.h"
#include "pop3testclient.h"
#include "privatenetwork.h"
#include "testdnsserver.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest/QTest>

// Looks up the POP3 server for a mail address and then logs in to the address that was found.
// initTestCase starts Dovecot first and then publishes its ports as SRV records in the test's DNS
// server, one domain for TLS and one for STLS. Each row runs a lookup, compares the resulting
// address and passes it unchanged to the POP3 client, so both sides must agree on how addresses
// are written.
class TestLookupDovecot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logsInToTheServerFound_data();
    void logsInToTheServerFound();

private:
    DovecotFixture m_dovecot;
    TestDnsServer m_dns;
};

void TestLookupDovecot::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann@dove.test"), QStringLiteral("ann's secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
    QVERIFY(m_dns.listen());
    // Dovecot's certificate names localhost.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.dove.test"), 0, 1, m_dovecot.tlsPort(),
                 QStringLiteral("localhost"));
    // This domain has only the STLS service, so the lookup cannot settle on the TLS port.
    m_dns.addSrv(QStringLiteral("_pop3._tcp.stls.test"), 0, 1, m_dovecot.port(), QStringLiteral("localhost"));
}

void TestLookupDovecot::logsInToTheServerFound_data()
{
    QTest::addColumn<QString>("mailAddress");
    QTest::addColumn<QString>("address");
    // The ports are known only once Dovecot runs; Qt Test calls the data functions after
    // initTestCase, so they can be used here.
    QTest::newRow("TLS") << "ann@dove.test"
                         << QStringLiteral("pop3s://localhost:%1").arg(m_dovecot.tlsPort());
    QTest::newRow("STLS") << "ann@stls.test"
                          << QStringLiteral("pop3+stls://localhost:%1").arg(m_dovecot.port());
}

void TestLookupDovecot::logsInToTheServerFound()
{
    QFETCH(QString, mailAddress);
    QFETCH(QString, address);
    ServerLookup lookup;
    QVERIFY(lookup.setCaFile(m_dovecot.caFile()));
    // Watches the signal before the start, so that no early end is missed.
    QSignalSpy finished(&lookup, &ServerLookup::finished);
    lookup.start(mailAddress);
    QVERIFY(finished.wait(15000));
    QVERIFY2(lookup.found(), qPrintable(lookup.log().join(QLatin1Char('\n'))));
    QCOMPARE(lookup.address(), address);
    QCOMPARE(lookup.source(), ServerLookup::Source::Dns);

    const auto pop = dovecotTestClient();
    pop->client.setHost(lookup.address());
    // Both rows log in as the one account that exists; the address at stls.test serves the lookup
    // alone.
    pop->client.setUserName(QStringLiteral("ann@dove.test"));
    pop->client.setPassWord(QStringLiteral("ann's secret"));
    pop->client.setCaFile(m_dovecot.caFile());
    QVERIFY2(pop->client.Connect(), qPrintable(pop->traceText()));
    QVERIFY(pop->client.Encrypted());
    QVERIFY2(pop->client.Stat(), qPrintable(pop->traceText()));
    QVERIFY(pop->client.Quit());
}

POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QCoreApplication, TestLookupDovecot)
#include "tst_lookupdovecot.moc"

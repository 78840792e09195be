// The provider list: domains and MX hosts to servers, and that the servers
// of the providers one can sign in with are those the sign-in knows.

#include "lookup/mailproviders.h"
#include "pop3/serveraddress.h"
#include "settings/oauthproviders.h"

#include <QtTest/QTest>

// Checks the built-in provider list from two sides: fixed questions by domain and by MX host, and
// rules that hold for its entries. The lookups return a pointer to an entry, or null when no
// provider fits. The last test ties the list to the sign-in's own provider table, so that a change
// of a server in one of them does not go unnoticed in the other.
class TestMailProviders : public QObject
{
    Q_OBJECT

private slots:
    void byDomain_data();
    void byDomain();
    void byMxHost_data();
    void byMxHost();
    void everyServerTakesTls();
    void signInProvidersFound();
};

void TestMailProviders::byDomain_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("server");
    QTest::newRow("gmail") << "gmail.com"
                           << "pop3s://pop.gmail.com";
    QTest::newRow("letter case and final dot") << "GMail.COM."
                                               << "pop3s://pop.gmail.com";
    QTest::newRow("hotmail") << "hotmail.com"
                             << "pop3s://outlook.office365.com";
    QTest::newRow("gmx") << "gmx.de"
                         << "pop3s://pop.gmx.net";
    QTest::newRow("not a provider's") << "example.org"
                                      << "";
    // The whole domain must match: a name below a provider's domain may belong to other servers.
    QTest::newRow("under a provider's domain") << "mail.gmail.com"
                                               << "";
}

void TestMailProviders::byDomain()
{
    QFETCH(QString, domain);
    QFETCH(QString, server);
    const MailProvider* provider = MailProviderForDomain(domain);
    // No provider is turned into an empty text, which is how the rows write "not found".
    QCOMPARE(provider ? provider->serverAddress : QString(), server);
}

void TestMailProviders::byMxHost_data()
{
    QTest::addColumn<QString>("mxHost");
    QTest::addColumn<QString>("server");
    // The final dot is how DNS writes a full name, and the match must hold in spite of it.
    QTest::newRow("Google Workspace") << "aspmx.l.google.com."
                                      << "pop3s://pop.gmail.com";
    QTest::newRow("Office 365") << "example-org.mail.protection.outlook.com"
                                << "pop3s://outlook.office365.com";
    // The provider's name stands in the middle; only the end of a host name tells whose it is.
    QTest::newRow("a look-alike") << "mail.protection.outlook.com.example.net"
                                  << "";
    // As plain text this does end in "google.com". The match must begin at a dot or at the start
    // of the name.
    QTest::newRow("a look-alike without a dot") << "evilgoogle.com"
                                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMailProviders::byMxHost()
{
    QFETCH(QString, mxHost);
    QFETCH(QString, server);
    const MailProvider* provider = MailProviderForMxHost(mxHost);
    QCOMPARE(provider ? provider->serverAddress : QString(), server);
}

void TestMailProviders::everyServerTakesTls()
{
    for (const MailProvider& provider : MailProviders()) {
        const ServerAddress address = ServerAddress::parse(provider.serverAddress);
        QVERIFY2(address.isValid() && address.tls(), qPrintable(provider.name));
        // An entry without domains could not be found through the domain of a mail address.
        QVERIFY2(!provider.domains.isEmpty(), qPrintable(provider.name));
    }
}

void TestMailProviders::signInProvidersFound()
{
    // A user of these domains finds a server with which the sign-in works.
    for (const char* domain : {"gmail.com", "outlook.com"}) {
        const MailProvider* provider = MailProviderForDomain(QLatin1String(domain));
        QVERIFY(provider);
        QVERIFY2(OAuthProviderForHost(provider->serverAddress), domain);
    }
}

// Nothing here draws, so a core application is enough.
QTEST_GUILESS_MAIN(TestMailProviders)
#include "tst_mailproviders.moc"

// ServerTrust: the certificate chosen per server, the TLS record and the
// clear-text answer, as values of the settings store; one server however
// its address is written; values edited into nonsense; forgetting them all.

#include "settings/servertrust.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

// Exercises ServerTrust on top of a SettingsStore backed by an ini file in a temporary folder.
// Each test opens the store before ServerTrust uses it, and each makes its own folder, so no
// records pass between tests or data rows. Some tests write values straight into the store, to set
// up names or contents that the ServerTrust calls used here would not produce.
class TestServerTrust : public QObject
{
    Q_OBJECT
private slots:
    void keptPerServer();
    void oneServerHoweverWritten_data();
    void oneServerHoweverWritten();
    void pinOfAnEarlierVersionIsRead();
    void storedValueThatIsNoDigest_data();
    void storedValueThatIsNoDigest();
    void forgetAllRemovesOnlyTheServersRecords();
};

namespace {
// 64 hex digits give the 32 bytes of a SHA-256 digest. The value is arbitrary; the tests only
// compare it.
const QByteArray Digest =
    QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

// Each of three servers gets a different one of the three records, so the cross-checks at the end
// show that a record neither reaches another server nor stands in for another kind.
void TestServerTrust::keptPerServer()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        ServerTrust trust(store);
        QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org")).isEmpty());
        // Stored with spaces, capitals and a port, then looked up below in lower case without
        // spaces: the address is normalised before it names a record.
        QVERIFY(trust.TrustCertificate(QStringLiteral(" POP.example.org:110 "), Digest));
        QVERIFY(!trust.ClearTextAllowed(QStringLiteral("other.example.org")));
        QVERIFY(trust.AllowClearText(QStringLiteral("other.example.org")));
        QVERIFY(!trust.TlsRequired(QStringLiteral("third.example.org")));
        QVERIFY(trust.MarkTlsReached(QStringLiteral("third.example.org")));
    }
    // Read back from the file, by another store.
    SettingsStore store(path);
    QVERIFY(store.open());
    ServerTrust trust(store);
    QCOMPARE(trust.PinnedSha256(QStringLiteral("pop.example.org:110")), Digest);
    // Another port on the same host counts as another server, so the pin for 110 does not cover
    // 995.
    QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org:995")).isEmpty());
    QVERIFY(trust.ClearTextAllowed(QStringLiteral("Other.Example.org")));
    QVERIFY(!trust.ClearTextAllowed(QStringLiteral("pop.example.org:110")));
    QVERIFY(trust.TlsRequired(QStringLiteral("third.example.org")));
    QVERIFY(!trust.TlsRequired(QStringLiteral("other.example.org")));
}

// An address without a port means 110, except under pop3s, where it means 995. Scheme, letter case
// and a trailing slash don't otherwise tell servers apart.
void TestServerTrust::oneServerHoweverWritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("same");
    QTest::newRow("host, host:110") << "pop.example.org"
                                    << "pop.example.org:110" << true;
    QTest::newRow("host, pop3+stls://host") << "pop.example.org"
                                            << "pop3+stls://pop.example.org" << true;
    QTest::newRow("host:110, pop3://HOST/") << "pop.example.org:110"
                                            << "pop3://POP.example.org/" << true;
    QTest::newRow("host:995, pop3s://host") << "pop.example.org:995"
                                            << "pop3s://pop.example.org" << true;
    // The colons of the bare address belong to it and must not be read as a port separator; it
    // then gets the default 110, like the bracketed form.
    QTest::newRow("v6 in brackets, bare") << "[::1]:110"
                                          << "::1" << true;
    // The host names match but the ports don't: 110 for the plain host, 995 for pop3s.
    QTest::newRow("host, pop3s://host") << "pop.example.org"
                                        << "pop3s://pop.example.org" << false;
    QTest::newRow("host, host:1110") << "pop.example.org"
                                     << "pop.example.org:1110" << false;
    QTest::newRow("another host") << "pop.example.org"
                                  << "pop.example.net" << false;
}

void TestServerTrust::oneServerHoweverWritten()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, same);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY(store.open());
    ServerTrust trust(store);
    // All three records are written under one spelling and asked for under the other, so they have
    // to share the same address rules.
    QVERIFY(trust.TrustCertificate(stored, Digest));
    QVERIFY(trust.MarkTlsReached(stored));
    QVERIFY(trust.AllowClearText(stored));
    // Comparing with the expected flag checks both directions: a differing server must not return
    // this digest.
    QCOMPARE(trust.PinnedSha256(asked) == Digest, same);
    QCOMPARE(trust.TlsRequired(asked), same);
    QCOMPARE(trust.ClearTextAllowed(asked), same);
}

void TestServerTrust::pinOfAnEarlierVersionIsRead()
{
    // Earlier versions named the server by the text typed; the pin still holds.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY(store.open());
    // Written directly to the store, because the older name holds the host as typed, here without
    // a port.
    QVERIFY(store.writeString(QStringLiteral("CertificateSHA256 pop.example.org"),
                              QString::fromLatin1(Digest.toHex())));
    // The notice of those versions is not the user's consent.
    QVERIFY(store.writeString(QStringLiteral("ClearTextTold pop.example.org"), QStringLiteral("1")));
    ServerTrust trust(store);
    QCOMPARE(trust.PinnedSha256(QStringLiteral("pop.example.org")), Digest);
    QVERIFY(!trust.ClearTextAllowed(QStringLiteral("pop.example.org")));
    // Forgetting has to remove the value under the older name too, or the next lookup would find
    // the pin there again.
    QVERIFY(trust.ForgetCertificate(QStringLiteral("pop.example.org")));
    QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org")).isEmpty());
}

void TestServerTrust::storedValueThatIsNoDigest_data()
{
    QTest::addColumn<QString>("text");
    // Valid hex, but only two bytes.
    QTest::newRow("too short") << "0011";
    // The right length with no hex digit in it, so checking the length of the text is not enough.
    QTest::newRow("not hex") << QString(64, QLatin1Char('z'));
    // QByteArray::fromHex skips characters that are not hex, so this decodes to a full 32 bytes.
    // The text itself has to be checked, not just the size of the decoded result.
    QTest::newRow("hex with junk") << QString(64, QLatin1Char('a')) + QLatin1String("xx");
    QTest::newRow("empty") << "";
}

void TestServerTrust::storedValueThatIsNoDigest()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY(store.open());
    // The name comes from ServerTrust itself, so the bad value lands exactly where the lookup
    // reads.
    QVERIFY(store.writeString(ServerTrust::CertificateValueName(QStringLiteral("h")), text));
    // No pin: the usual checks apply, and a refused certificate is offered again.
    QVERIFY(ServerTrust(store).PinnedSha256(QStringLiteral("h")).isEmpty());
}

void TestServerTrust::forgetAllRemovesOnlyTheServersRecords()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY(store.open());
    ServerTrust trust(store);
    QVERIFY(!trust.AnythingKept());
    // Its value is a server address but its name is not one of ServerTrust's, so it must survive:
    // records are picked by name, not by content.
    QVERIFY(store.writeString(QStringLiteral("LastIP"), QStringLiteral("pop.example.org")));
    QVERIFY(store.writeString(QStringLiteral("ClearTextTold a.example.org"), QStringLiteral("1")));
    QVERIFY(trust.TrustCertificate(QStringLiteral("pop.example.org"), Digest));
    QVERIFY(trust.MarkTlsReached(QStringLiteral("pop.example.org")));
    QVERIFY(trust.AllowClearText(QStringLiteral("b.example.org")));
    QVERIFY(trust.AnythingKept());
    // Four values go: the older ClearTextTold notice for a, the certificate and the TLS record for
    // pop, and the clear-text answer for b. LastIP is not counted.
    QCOMPARE(trust.ForgetAll(), 4);
    QVERIFY(!trust.AnythingKept());
    QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org")).isEmpty());
    QVERIFY(!trust.TlsRequired(QStringLiteral("pop.example.org")));
    QCOMPARE(store.readString(QStringLiteral("LastIP")), QStringLiteral("pop.example.org"));
    // A second call finds nothing left and reports zero, so forgetting can be repeated.
    QCOMPARE(trust.ForgetAll(), 0);
}

// Defines main, as the password form test does, so the two have to be built as separate programs.
QTEST_GUILESS_MAIN(TestServerTrust)
#include "tst_servertrust.moc"

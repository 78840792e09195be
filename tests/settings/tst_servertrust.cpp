// ServerTrust: the certificate chosen per address and the clear-text
// notice, as values of the settings store, and values edited into nonsense.

#include "settings/servertrust.h"
#include "settings/settingsstore.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

// Checks that certificate digests and clear-text notices last in a settings file, and that stored
// text which is no digest counts as no pin. Each test opens a SettingsStore on a file in a
// temporary folder and hands it to a ServerTrust, so the store must be open before the trust is
// asked. One test writes through a first pair and reads through a second; the other puts raw text
// in through the store.
class TestServerTrust : public QObject
{
    Q_OBJECT
private slots:
    void keptPerAddress();
    void storedValueThatIsNoDigest_data();
    void storedValueThatIsNoDigest();
};

void TestServerTrust::keptPerAddress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    const QByteArray digest =
        QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    {
        SettingsStore store(path);
        QVERIFY(store.open());
        ServerTrust trust(store);
        QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org")).isEmpty());
        // Blanks at the ends and letter case do not count: the pin is found below as
        // pop.example.org:110. The port does count, so the bare host has no pin.
        QVERIFY(trust.TrustCertificate(QStringLiteral(" POP.example.org:110 "), digest));
        QVERIFY(!trust.ClearTextTold(QStringLiteral("other.example.org")));
        QVERIFY(trust.MarkClearTextTold(QStringLiteral("other.example.org")));
    }
    // Read back from the file, by another store.
    SettingsStore store(path);
    QVERIFY(store.open());
    ServerTrust trust(store);
    QCOMPARE(trust.PinnedSha256(QStringLiteral("pop.example.org:110")), digest);
    QVERIFY(trust.PinnedSha256(QStringLiteral("pop.example.org")).isEmpty());
    QVERIFY(trust.ClearTextTold(QStringLiteral("Other.Example.org")));
    QVERIFY(!trust.ClearTextTold(QStringLiteral("pop.example.org:110")));
}

void TestServerTrust::storedValueThatIsNoDigest_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("too short") << "0011";
    QTest::newRow("not hex") << QString(64, QLatin1Char('z'));
    // QByteArray::fromHex skips characters that are not hex digits, so these 66 characters would
    // still decode to 32 bytes, the length of a SHA-256 digest.
    QTest::newRow("hex with junk") << QString(64, QLatin1Char('a')) + QLatin1String("xx");
    QTest::newRow("empty") << "";
}

void TestServerTrust::storedValueThatIsNoDigest()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    QVERIFY(store.open());
    QVERIFY(store.writeString(ServerTrust::CertificateValueName(QStringLiteral("h")), text));
    // No pin: the usual checks apply, and a refused certificate is offered again.
    QVERIFY(ServerTrust(store).PinnedSha256(QStringLiteral("h")).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerTrust)
#include "tst_servertrust.moc"

// AutoconfigXml: the POP3 entries of a client configuration file, and the
// refusal, within bounds, of files that are too big, too deep or declare
// entities.

#include "lookup/autoconfigxml.h"

#include <QElapsedTimer>
#include <QtTest/QTest>

using Security = AutoconfigServer::Security;

// Feeds small configuration files to AutoconfigXml::parse() and checks which POP3 servers come
// out. Three outcomes are told apart: a good file with its servers, a good file whose faulty entry
// is left out, and a refused file with a reason and no servers. The host name rule is tested by
// itself through IsPlainHostName(). The tests share no state; each parses its own text, mostly
// from a row of its data table.
class TestAutoconfigXml : public QObject
{
    Q_OBJECT

private slots:
    void readsPop3Entries();
    void leavesOutBadEntries_data();
    void leavesOutBadEntries();
    void refuses_data();
    void refuses();
    void hostNames_data();
    void hostNames();
};

// One file with an IMAP entry and three POP3 entries, one for each kind of encryption. The result
// must keep the file's order, as the entries are compared by position.
void TestAutoconfigXml::readsPop3Entries()
{
    const QByteArray xml = R"(<?xml version="1.0"?>
<clientConfig version="1.1">
  <emailProvider id="example.org">
    <displayName>Example &amp; Co</displayName>
    <incomingServer type="imap"><hostname>imap.example.org</hostname><port>993</port>
      <socketType>SSL</socketType></incomingServer>
    <incomingServer type="pop3"><hostname>POP.%EMAILDOMAIN%</hostname><port>995</port>
      <socketType>SSL</socketType></incomingServer>
    <incomingServer type="pop3"><hostname> pop.example.org. </hostname><port>110</port>
      <socketType>STARTTLS</socketType><username>%EMAILADDRESS%</username></incomingServer>
    <incomingServer type="pop3"><hostname>old.example.org</hostname><port>110</port>
      <socketType>plain</socketType></incomingServer>
  </emailProvider>
</clientConfig>)";
    const AutoconfigXml file = AutoconfigXml::parse(xml, QStringLiteral("ann@Example.org"));
    QVERIFY2(file.isValid(), qPrintable(file.errorString()));
    const QList<AutoconfigServer> servers = file.pop3Servers();
    // Four entries are in the file; the IMAP one is not counted.
    QCOMPARE(servers.size(), 3);
    QCOMPARE(servers.at(0).host, QStringLiteral("pop.example.org"));
    QCOMPARE(servers.at(0).port, quint16(995));
    QCOMPARE(servers.at(0).security, Security::Tls);
    // The entry reads " pop.example.org. " in the file: the blanks around it and the final dot are
    // gone.
    QCOMPARE(servers.at(1).host, QStringLiteral("pop.example.org"));
    QCOMPARE(servers.at(1).port, quint16(110));
    QCOMPARE(servers.at(1).security, Security::Stls);
    QCOMPARE(servers.at(2).host, QStringLiteral("old.example.org"));
    // A server without encryption is reported as such and not dropped, so the caller decides what
    // to do with it.
    QCOMPARE(servers.at(2).security, Security::Plain);
}

// Each row is the inside of one server entry with a single thing wrong, so an entry that gets
// through points to the rule that failed.
void TestAutoconfigXml::leavesOutBadEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("no port") << "<hostname>pop.a.test</hostname><socketType>SSL</socketType>";
    QTest::newRow("port 0") << "<hostname>pop.a.test</hostname><port>0</port><socketType>SSL</socketType>";
    // The port must be compared with 65535 before it is narrowed: cut to 16 bits, 70000 would turn
    // into the valid port 4464.
    QTest::newRow("port 70000")
        << "<hostname>pop.a.test</hostname><port>70000</port><socketType>SSL</socketType>";
    // Qt's number conversion accepts a leading plus, so a conversion that succeeds is not enough
    // to pass this row.
    QTest::newRow("port with sign")
        << "<hostname>pop.a.test</hostname><port>+995</port><socketType>SSL</socketType>";
    QTest::newRow("unknown socket type")
        << "<hostname>pop.a.test</hostname><port>995</port><socketType>TLS1.3</socketType>";
    QTest::newRow("no host") << "<port>995</port><socketType>SSL</socketType>";
    QTest::newRow("host with a blank")
        << "<hostname>pop a.test</hostname><port>995</port><socketType>SSL</socketType>";
    QTest::newRow("host with a slash")
        << "<hostname>pop.a.test/x</hostname><port>995</port><socketType>SSL</socketType>";
    QTest::newRow("host with an address placeholder")
        << "<hostname>%EMAILADDRESS%</hostname><port>995</port><socketType>SSL</socketType>";
}

void TestAutoconfigXml::leavesOutBadEntries()
{
    QFETCH(QString, entry);
    const QByteArray xml = "<clientConfig><emailProvider><incomingServer type=\"pop3\">" + entry.toUtf8() +
                           "</incomingServer></emailProvider></clientConfig>";
    const AutoconfigXml file = AutoconfigXml::parse(xml, QStringLiteral("ann@a.test"));
    // A bad entry is no fault of the file as a whole: the file stays valid and just has no server
    // to offer.
    QVERIFY(file.isValid());
    QVERIFY(file.pop3Servers().isEmpty());
}

// Pairs each file with the beginning of the reason it must be refused for, so a file turned down
// for the wrong reason fails as well.
void TestAutoconfigXml::refuses_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");

    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE clientConfig [<!ENTITY a \"hahahahaha\">";
    // Each of the nine entities b to j names the one before it ten times. From the 10 characters
    // of a, the entity j would grow to 10 times 10^9, that is 10^10 characters.
    for (char name = 'b'; name <= 'j'; ++name)
        laughs += QByteArray("<!ENTITY ") + name + " \"" +
                  QByteArray("&").append(char(name - 1)).append(';').repeated(10) + "\">";
    laughs += "]><clientConfig><emailProvider><incomingServer type=\"pop3\"><hostname>&j;</hostname>"
              "</incomingServer></emailProvider></clientConfig>";
    QTest::newRow("entity expansion") << laughs << "the file declares a document type";
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<clientConfig>&x;</clientConfig>")
        << "the file declares a document type";
    QTest::newRow("undeclared entity")
        << QByteArray("<clientConfig>&x;</clientConfig>") << "the file is not well-formed XML";
    // The blanks alone use up the limit, and the 29 bytes of the two tags take the file beyond it.
    QTest::newRow("huge") << "<clientConfig>" + QByteArray(AutoconfigXml::MaxBytes, ' ') + "</clientConfig>"
                          << "the file is larger than 65536 bytes";
    // 20000 tags of 3 bytes and the root make 60014 bytes, which is below the size limit, so it is
    // the depth that stops this file.
    QTest::newRow("deep") << "<clientConfig>" + QByteArray("<a>").repeated(20000)
                          << "the file nests deeper than 16 elements";
    // The elements lie side by side, only two levels deep and in about 12000 bytes, so neither
    // size nor depth applies, just the count.
    QTest::newRow("wide") << "<clientConfig>" + QByteArray("<a/>").repeated(3000) + "</clientConfig>"
                          << "the file has more than 2000 elements";
    QTest::newRow("other root") << QByteArray("<html><body/></html>")
                                << "the file is no client configuration";
    QTest::newRow("not XML") << QByteArray("{\"pop3\": true}") << "the file is not well-formed XML";
    QTest::newRow("cut short") << QByteArray("<clientConfig><emailProvider>")
                               << "the file is not well-formed XML";
    // Only the common start of the reasons is given, so the exact wording for an empty file is
    // left open.
    QTest::newRow("empty") << QByteArray() << "the file is";
}

void TestAutoconfigXml::refuses()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    QElapsedTimer clock;
    clock.start();
    const AutoconfigXml file = AutoconfigXml::parse(xml, QStringLiteral("ann@a.test"));
    QVERIFY(!file.isValid());
    QVERIFY2(file.errorString().startsWith(reason), qPrintable(file.errorString()));
    // Servers read before the fault was met must not be handed out either.
    QVERIFY(file.pop3Servers().isEmpty());
}

void TestAutoconfigXml::hostNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("usual") << "pop.example.org" << true;
    QTest::newRow("one label") << "localhost" << true;
    QTest::newRow("hyphen inside") << "pop-3.example.org" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("empty label") << "pop..example.org" << false;
    QTest::newRow("leading hyphen") << "-pop.example.org" << false;
    QTest::newRow("underscore") << "pop_3.example.org" << false;
    // A label may have 63 characters at most; this one is a single character too long.
    QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + ".org" << false;
    // Four labels of 62 letters with their dots make 252 characters, and "abc" brings them to 255.
    // Each label is short enough, so only the limit of 253 for the whole name can refuse it.
    QTest::newRow("name of 254") << (QString(62, QLatin1Char('a')) + '.').repeated(4) + "abc" << false;
    QTest::newRow("non-ASCII") << QString::fromUtf8("pöp.example.org") << false;
}

void TestAutoconfigXml::hostNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainHostName(name), plain);
}

QTEST_GUILESS_MAIN(TestAutoconfigXml)
#include "tst_autoconfigxml.moc"

// ServerLookup against servers of the test's own in a network of its own: a
// DNS server on 127.0.0.1 port 53 with SRV, MX and A records, an HTTPS server
// on port 443 with the client configuration files, and POP3 servers with
// certificates of the test's own authority. No query leaves the process's
// network.

#include "lookup/serverlookup.h"
#include "privatenetwork.h"
#include "scriptedpop3server.h"
#include "testauthority.h"
#include "testdnsserver.h"
#include "testhttpsserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

namespace {

// Plays whole server lookups against local servers and checks the address found, its source and
// the text for the user. initTestCase builds everything once: certificates first, then the DNS,
// HTTPS and POP3 servers that need them, then the records and files of one made-up domain for each
// situation. A test calls lookUp(), which runs a fresh ServerLookup with short limits and copies
// its results into an Outcome. The servers are shared by all tests, so the recorded requests and
// questions are cleared before each row of cases().
constexpr int StepMs = 1500;
// Both limits go to setLimits() as a pair. The total is four steps long, which leaves time for
// other ways after one step has run out.
constexpr int TotalMs = 6000;
// How much later than its limit a lookup's end may be noticed by the test.
constexpr int SlackMs = 1500;

const QHostAddress Loopback(QStringLiteral("127.0.0.1"));

// Writes a configuration file with an IMAP entry and one POP3 entry, whose host, port and socket
// type are the arguments. arg() takes only markers with digits, so %EMAILDOMAIN% and
// %EMAILADDRESS% stay in the text for the lookup to fill in, also when they are part of the host
// passed in.
QByteArray configFile(const QString& host, const QString& port, const QString& socketType)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<clientConfig version="1.1">
  <emailProvider id="test">
    <domain>%EMAILDOMAIN%</domain>
    <displayName>Test &amp; Co</displayName>
    <incomingServer type="imap">
      <hostname>imap.%EMAILDOMAIN%</hostname><port>993</port><socketType>SSL</socketType>
    </incomingServer>
    <incomingServer type="pop3">
      <hostname>%1</hostname>
      <port>%2</port>
      <socketType>%3</socketType>
      <username>%EMAILADDRESS%</username>
      <authentication>password-cleartext</authentication>
    </incomingServer>
  </emailProvider>
</clientConfig>
)")
        .arg(host, port, socketType)
        .toUtf8();
}

// Builds a small file whose last entity would grow enormously: a has 2 characters and each of the
// ten entities b to k repeats the one before it ten times, so k would come to 2 times 10^10
// characters.
QByteArray laughs()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE clientConfig [\n<!ENTITY a \"ha\">\n";
    char previous = 'a';
    for (char name = 'b'; name <= 'k'; ++name) {
        xml += QByteArray("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            xml += QByteArray("&") + previous + ";";
        xml += "\">\n";
        // The next entity refers to the one just written, which makes the chain.
        previous = name;
    }
    xml += "]>\n<clientConfig><emailProvider><incomingServer type=\"pop3\"><hostname>&k;</hostname>"
           "<port>995</port><socketType>SSL</socketType></incomingServer></emailProvider></clientConfig>\n";
    return xml;
}

// Opens 100000 elements and closes none, so a parser that goes one call deeper for each element
// would run out of stack.
QByteArray deep()
{
    QByteArray xml = "<clientConfig>";
    for (int i = 0; i < 100000; ++i)
        xml += "<a>";
    return xml;
}

} // namespace

class TestServerLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cases_data();
    void cases();
    void unreachableDns();
    void cancelEndsAtOnce();
    void noMailAddress_data();
    void noMailAddress();

private:
    // The lookup object is gone when lookUp() returns, so whatever the tests compare is copied in
    // here.
    struct Outcome
    {
        bool finished = false;
        QString address;
        ServerLookup::Source source = ServerLookup::Source::None;
        // The text for success or the one for failure, depending on how the lookup ended.
        QString text;
        QStringList log;
        QStringList progress;
    };
    Outcome lookUp(const QString& mailAddress);
    // Gives null when the server cannot listen, so a caller must test the pointer before asking
    // for the port.
    std::unique_ptr<ScriptedPop3Server> popServer(const QHostAddress& address, quint16 port, bool tls,
                                                  const QString& certBase);

    QTemporaryDir m_dir;
    TestAuthority m_authority;
    TestDnsServer m_dns;
    TestHttpsServer m_https;
    // Three servers on free ports are named by records and files; the other three stand on the
    // usual ports, at loopback addresses of their own.
    std::unique_ptr<ScriptedPop3Server> m_tls, m_stls, m_selfSigned, m_probeTls, m_probeStls, m_gmail;
};

// Starts a server with one mailbox, either with TLS from the first byte or with STLS on a plain
// connection. With port 0 the system picks a free port, which port() tells once the server
// listens.
std::unique_ptr<ScriptedPop3Server> TestServerLookup::popServer(const QHostAddress& address, quint16 port,
                                                                bool tls, const QString& certBase)
{
    auto server = std::make_unique<ScriptedPop3Server>();
    server->serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    server->setListenAddress(address, port);
    const bool listening =
        tls ? server->listenTls(m_authority.certFile(certBase), m_authority.keyFile(certBase))
            : server->listenStls(m_authority.certFile(certBase), m_authority.keyFile(certBase));
    return listening ? std::move(server) : nullptr;
}

// The order matters: the authority must have issued the certificates before a server can listen
// with them, and the servers must listen before their ports can go into records and files.
void TestServerLookup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_authority.create(m_dir.path()), qPrintable(m_authority.errorString()));
    QStringList names{QStringLiteral("localhost"), QStringLiteral("pop.gmail.com")};
    // Each of the 16 domains adds itself and its autoconfig, pop and mail names; with localhost
    // and pop.gmail.com one certificate covers 66 names. A domain added for a new case belongs in
    // this list too, or its servers fail the certificate check.
    for (const char* domain : {"srv.test", "xml.test", "both.test", "dot.test", "dotone.test", "plain.test",
                               "wellknown.test", "names.test", "stlsnames.test", "slow.test", "laughs.test",
                               "huge.test", "deep.test", "badcert.test", "hosted.test", "weight.test"}) {
        const QString d = QLatin1String(domain);
        names << d << QStringLiteral("autoconfig.") + d << QStringLiteral("pop.") + d
              << QStringLiteral("mail.") + d;
    }
    QVERIFY2(m_authority.issue(QStringLiteral("servers"), names), qPrintable(m_authority.errorString()));
    // The name localhost is right in this certificate; what it lacks is the signature of the
    // test's authority.
    QVERIFY2(m_authority.selfSigned(QStringLiteral("own"), {QStringLiteral("localhost")}),
             qPrintable(m_authority.errorString()));

    QVERIFY(m_dns.listen());
    QVERIFY(m_https.listen(m_authority.certFile(QStringLiteral("servers")),
                           m_authority.keyFile(QStringLiteral("servers"))));
    m_tls = popServer(Loopback, 0, true, QStringLiteral("servers"));
    m_stls = popServer(Loopback, 0, false, QStringLiteral("servers"));
    m_selfSigned = popServer(Loopback, 0, true, QStringLiteral("own"));
    m_probeTls = popServer(QHostAddress(QStringLiteral("127.0.0.5")), 995, true, QStringLiteral("servers"));
    m_probeStls = popServer(QHostAddress(QStringLiteral("127.0.0.6")), 110, false, QStringLiteral("servers"));
    m_gmail = popServer(QHostAddress(QStringLiteral("127.0.0.7")), 995, true, QStringLiteral("servers"));
    // popServer() reports a failure as null, and the ports are read from these pointers right
    // below.
    QVERIFY(m_tls && m_stls && m_selfSigned && m_probeTls && m_probeStls && m_gmail);
    const QString tlsPort = QString::number(m_tls->port());
    const QString stlsPort = QString::number(m_stls->port());

    // SRV only, two targets: the lower priority number wins.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.srv.test"), 20, 0, m_tls->port(),
                 QStringLiteral("mail.srv.test"));
    // Added after the record with priority 20, so simply taking the first record would give
    // mail.srv.test and fail the case.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.srv.test"), 10, 5, m_tls->port(),
                 QStringLiteral("pop.srv.test"));
    m_dns.addA(QStringLiteral("pop.srv.test"), Loopback);
    m_dns.addA(QStringLiteral("mail.srv.test"), Loopback);

    // Equal priorities: the weight decides (a weight of 0 goes first only
    // when the weighted draw hits 0 of 60000).
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.weight.test"), 10, 0, m_tls->port(),
                 QStringLiteral("mail.weight.test"));
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.weight.test"), 10, 60000, m_tls->port(),
                 QStringLiteral("pop.weight.test"));
    m_dns.addA(QStringLiteral("pop.weight.test"), Loopback);
    m_dns.addA(QStringLiteral("mail.weight.test"), Loopback);

    // The client configuration file only.
    m_dns.addA(QStringLiteral("autoconfig.xml.test"), Loopback);
    m_dns.addA(QStringLiteral("pop.xml.test"), Loopback);
    m_https.serve(QStringLiteral("autoconfig.xml.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("pop.%EMAILDOMAIN%"), stlsPort, QStringLiteral("STARTTLS")));

    // Both: SRV wins, and the file is never fetched.
    m_dns.addSrv(QStringLiteral("_pop3._tcp.both.test"), 0, 0, m_stls->port(),
                 QStringLiteral("pop.both.test."));
    m_dns.addA(QStringLiteral("pop.both.test"), Loopback);
    m_dns.addA(QStringLiteral("autoconfig.both.test"), Loopback);
    m_dns.addA(QStringLiteral("mail.both.test"), Loopback);
    // The file names another host and another port than the record, so the address found tells
    // which of the two was used.
    m_https.serve(QStringLiteral("autoconfig.both.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("mail.both.test"), tlsPort, QStringLiteral("SSL")));

    // "." for both services: nothing else is asked.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.dot.test"), 0, 0, 0, QStringLiteral("."));
    m_dns.addSrv(QStringLiteral("_pop3._tcp.dot.test"), 0, 0, 0, QStringLiteral("."));
    m_dns.addA(QStringLiteral("autoconfig.dot.test"), Loopback);
    // This file could be fetched and names a running server, so a lookup that goes on in spite of
    // the "." records would find something.
    m_https.serve(QStringLiteral("autoconfig.dot.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("pop.dot.test"), tlsPort, QStringLiteral("SSL")));
    // "." for TLS only: the STLS record is taken.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.dotone.test"), 0, 0, 0, QStringLiteral("."));
    m_dns.addSrv(QStringLiteral("_pop3._tcp.dotone.test"), 0, 0, m_stls->port(),
                 QStringLiteral("pop.dotone.test"));
    m_dns.addA(QStringLiteral("pop.dotone.test"), Loopback);

    // A file whose only POP3 server takes the password in the clear.
    m_dns.addA(QStringLiteral("autoconfig.plain.test"), Loopback);
    m_dns.addA(QStringLiteral("pop.plain.test"), Loopback);
    m_https.serve(
        QStringLiteral("autoconfig.plain.test"), QStringLiteral("/mail/config-v1.1.xml"),
        configFile(QStringLiteral("pop.plain.test"), QStringLiteral("110"), QStringLiteral("plain")));

    // The file at the domain's own well-known place.
    m_dns.addA(QStringLiteral("wellknown.test"), Loopback);
    // There is no record for autoconfig.wellknown.test, so the file can only come from the domain
    // itself.
    m_dns.addA(QStringLiteral("pop.wellknown.test"), Loopback);
    m_https.serve(QStringLiteral("wellknown.test"),
                  QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("pop.wellknown.test"), tlsPort, QStringLiteral("SSL")));

    // Nothing published: pop.<domain> on 995, mail.<domain> on 110.
    m_dns.addA(QStringLiteral("pop.names.test"), QHostAddress(QStringLiteral("127.0.0.5")));
    // Only port 110 is served at this address and there is no pop name, so the lookup has to get
    // as far as mail with STLS.
    m_dns.addA(QStringLiteral("mail.stlsnames.test"), QHostAddress(QStringLiteral("127.0.0.6")));

    // A slow DNS for the SRV and MX questions; the file still answers in time.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.slow.test"), 0, 0, m_tls->port(),
                 QStringLiteral("pop.slow.test"));
    m_dns.addA(QStringLiteral("pop.slow.test"), Loopback);
    m_dns.addA(QStringLiteral("autoconfig.slow.test"), Loopback);
    // Four steps of 1500 ms are 6000 ms, the whole limit, so these questions run out of time. The
    // two SRV names and the bare domain, which the MX question uses, are delayed; the host names
    // get no delay of their own.
    m_dns.setDelay(QStringLiteral("_pop3s._tcp.slow.test"), 4 * StepMs);
    m_dns.setDelay(QStringLiteral("_pop3._tcp.slow.test"), 4 * StepMs);
    m_dns.setDelay(QStringLiteral("slow.test"), 4 * StepMs);
    m_https.serve(QStringLiteral("autoconfig.slow.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("pop.slow.test"), tlsPort, QStringLiteral("SSL")));

    // Hostile files: entities, a flood, a deep nest.
    for (const char* domain : {"laughs.test", "huge.test", "deep.test"})
        m_dns.addA(QStringLiteral("autoconfig.") + QLatin1String(domain), Loopback);
    m_https.serve(QStringLiteral("autoconfig.laughs.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  laughs());
    // The front part is a good file for a running server, and blanks after the root are allowed in
    // XML. Only the 8 MiB of length can be the reason to refuse it.
    m_https.serve(QStringLiteral("autoconfig.huge.test"), QStringLiteral("/mail/config-v1.1.xml"),
                  configFile(QStringLiteral("pop.huge.test"), tlsPort, QStringLiteral("SSL")) +
                      QByteArray(8 * 1024 * 1024, ' '),
                  false);
    m_https.serve(QStringLiteral("autoconfig.deep.test"), QStringLiteral("/mail/config-v1.1.xml"), deep());

    // A found server whose certificate no authority vouches for.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.badcert.test"), 0, 0, m_selfSigned->port(),
                 QStringLiteral("localhost"));

    // The provider list: by the domain, and by the MX host of a domain of one's own.
    m_dns.addA(QStringLiteral("pop.gmail.com"), QHostAddress(QStringLiteral("127.0.0.7")));
    // This domain has neither SRV records nor a file, so its mail host is the one hint that leads
    // to the provider list.
    m_dns.addMx(QStringLiteral("hosted.test"), 10, QStringLiteral("aspmx.l.google.com"));
}

// Runs one lookup to its end or to the time limit and returns what it reported. Without an end in
// time finished stays false, so callers check that first.
TestServerLookup::Outcome TestServerLookup::lookUp(const QString& mailAddress)
{
    ServerLookup lookup;
    lookup.setLimits({StepMs, TotalMs});
    // QVERIFY leaves its function with a plain return, which does not compile where a value is
    // returned; the lambda gives it a function without one. A failure is recorded, but the lookup
    // is still run.
    [&] { QVERIFY(lookup.setCaFile(m_authority.caFile())); }();
    Outcome outcome;
    connect(&lookup, &ServerLookup::progress, this,
            [&outcome](const QString& text) { outcome.progress.append(text); });
    QSignalSpy finished(&lookup, &ServerLookup::finished);
    lookup.start(mailAddress);
    // wait() counts only signals that arrive after it is called, so this relies on start() not
    // sending finished itself. The wait is 6000 + 1500 = 7500 ms at most.
    outcome.finished = finished.wait(TotalMs + SlackMs);
    outcome.address = lookup.address();
    outcome.source = lookup.source();
    outcome.text = lookup.found() ? lookup.foundText() : lookup.failureText();
    outcome.log = lookup.log();
    return outcome;
}

// Each row is a mail address with the address, source and exact text that the fixture's records
// for its domain must lead to. The markers %T, %S and %B are filled in by cases().
void TestServerLookup::cases_data()
{
    QTest::addColumn<QString>("mailAddress");
    QTest::addColumn<QString>("address"); // empty: nothing found; %T and %S: the TLS and STLS ports
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text");

    using S = ServerLookup::Source;
    // The common part of the failure texts. Rows that have more to say, such as a server turned
    // down, add their sentences after it.
    const QString allTried =
        QStringLiteral("DNS, autoconfiguration and pop/mail names tried; please type the "
                       "server address");
    QTest::newRow("SRV only, by priority")
        << "ann@srv.test"
        << "pop3s://pop.srv.test:%T" << int(S::Dns) << "Found: pop3s://pop.srv.test:%T (by DNS)";
    QTest::newRow("SRV, by weight") << "ann@weight.test"
                                    << "pop3s://pop.weight.test:%T" << int(S::Dns)
                                    << "Found: pop3s://pop.weight.test:%T (by DNS)";
    QTest::newRow("file only") << "ann@xml.test"
                               << "pop3+stls://pop.xml.test:%S" << int(S::Autoconfiguration)
                               << "Found: pop3+stls://pop.xml.test:%S (by autoconfiguration)";
    QTest::newRow("SRV and file: SRV wins")
        << "ann@both.test"
        << "pop3+stls://pop.both.test:%S" << int(S::Dns) << "Found: pop3+stls://pop.both.test:%S (by DNS)";
    QTest::newRow("\".\" for both services")
        << "ann@dot.test"
        << "" << int(S::None)
        << "No POP3 server found for dot.test: its DNS says it offers none; please type the server address";
    QTest::newRow("\".\" for TLS, a record for STLS") << "ann@dotone.test"
                                                      << "pop3+stls://pop.dotone.test:%S" << int(S::Dns)
                                                      << "Found: pop3+stls://pop.dotone.test:%S (by DNS)";
    QTest::newRow("file with a plain server only")
        << "ann@plain.test"
        << "" << int(S::None)
        << "No POP3 server found for plain.test: " + allTried +
               ". Offered only without encryption: pop3://pop.plain.test; type it as the server address to "
               "use "
               "it anyway.";
    QTest::newRow("file at the well-known place")
        << "ann@wellknown.test"
        << "pop3s://pop.wellknown.test:%T" << int(S::Autoconfiguration)
        << "Found: pop3s://pop.wellknown.test:%T (by autoconfiguration)";
    QTest::newRow("pop.<domain> on 995") << "ann@names.test"
                                         << "pop3s://pop.names.test" << int(S::Names)
                                         << "Found: pop3s://pop.names.test (by trying pop/mail names)";
    QTest::newRow("mail.<domain> on 110 with STLS")
        << "ann@stlsnames.test"
        << "pop3+stls://mail.stlsnames.test" << int(S::Names)
        << "Found: pop3+stls://mail.stlsnames.test (by trying pop/mail names)";
    QTest::newRow("slow DNS") << "ann@slow.test"
                              << "pop3s://pop.slow.test:%T" << int(S::Autoconfiguration)
                              << "Found: pop3s://pop.slow.test:%T (by autoconfiguration)";
    QTest::newRow("hostile file: entities")
        << "ann@laughs.test"
        << "" << int(S::None) << "No POP3 server found for laughs.test: " + allTried;
    QTest::newRow("hostile file: huge")
        << "ann@huge.test"
        << "" << int(S::None) << "No POP3 server found for huge.test: " + allTried;
    QTest::newRow("hostile file: deep")
        << "ann@deep.test"
        << "" << int(S::None) << "No POP3 server found for deep.test: " + allTried;
    // The server answers, but it is not used; its address appears in the text so that the user
    // learns why nothing was found.
    QTest::newRow("found server with a bad certificate")
        << "ann@badcert.test"
        << "" << int(S::None)
        << "No POP3 server found for badcert.test: " + allTried +
               ". Refused, as its certificate does not check against the system's authorities: "
               "pop3s://localhost:%B.";
    // The capitals in the domain must not matter for the list.
    QTest::newRow("provider list by domain") << "Ann@GMail.com"
                                             << "pop3s://pop.gmail.com" << int(S::ProviderList)
                                             << "Found: pop3s://pop.gmail.com (by the provider list)";
    QTest::newRow("provider list by MX host") << "ann@hosted.test"
                                              << "pop3s://pop.gmail.com" << int(S::ProviderList)
                                              << "Found: pop3s://pop.gmail.com (by the provider list)";
    // No record of any kind exists for this domain, so each way is tried and comes back empty.
    QTest::newRow("nothing anywhere")
        << "ann@nowhere.test"
        << "" << int(S::None) << "No POP3 server found for nowhere.test: " + allTried;
}

void TestServerLookup::cases()
{
    QFETCH(QString, mailAddress);
    QFETCH(QString, address);
    QFETCH(int, source);
    QFETCH(QString, text);
    // Takes its argument by value because replace() changes the text in place. The same function
    // serves the address and the message, so both show the same ports.
    const auto ports = [this](QString s) {
        return s.replace(QLatin1String("%T"), QString::number(m_tls->port()))
            .replace(QLatin1String("%S"), QString::number(m_stls->port()))
            .replace(QLatin1String("%B"), QString::number(m_selfSigned->port()));
    };
    // The servers live through all rows; without clearing them the checks below would see the
    // traffic of earlier rows.
    m_https.clearRequests();
    m_dns.clearQuestions();

    const Outcome outcome = lookUp(mailAddress);
    QVERIFY2(outcome.finished, "the lookup did not end within its limit");
    QVERIFY2(outcome.address == ports(address), qPrintable(outcome.log.join(QLatin1Char('\n'))));
    QCOMPARE(int(outcome.source), source);
    QCOMPARE(outcome.text, ports(text));
    QVERIFY(!outcome.progress.isEmpty());
    // The extra checks are chosen by the row's name, so renaming a row in cases_data() without
    // changing it here would silently drop them.
    if (QByteArray(QTest::currentDataTag()).startsWith("SRV and file"))
        QVERIFY2(m_https.requests().isEmpty(), qPrintable(m_https.requests().join(QLatin1Char(' '))));
    if (QByteArray(QTest::currentDataTag()).startsWith("\".\" for both")) {
        QVERIFY(m_https.requests().isEmpty());
        // Questions are recorded as type and name. This one would show that pop names were tried
        // although the domain declared that it offers no service.
        QVERIFY(!m_dns.questions().contains(QStringLiteral("A pop.dot.test")));
    }
    // The request must carry the mail address in its query, with the @ written as %40.
    if (QByteArray(QTest::currentDataTag()) == "file only")
        QVERIFY2(m_https.requests().contains(
                     QStringLiteral("autoconfig.xml.test/mail/config-v1.1.xml?emailaddress=ann%40xml.test")),
                 qPrintable(m_https.requests().join(QLatin1Char(' '))));
    // Finding nothing would also be the result if the file had never arrived; the word in the log
    // shows that it was turned down.
    if (QByteArray(QTest::currentDataTag()).startsWith("hostile"))
        QVERIFY2(outcome.log.join(QLatin1Char('\n')).contains(QLatin1String("refused")),
                 qPrintable(outcome.log.join(QLatin1Char('\n'))));
}

// Takes the DNS server away and asks for a domain that cases() finds with it, so the failure can
// only come from the missing answers.
void TestServerLookup::unreachableDns()
{
    m_dns.close();
    const Outcome outcome = lookUp(QStringLiteral("ann@srv.test"));
    // Comes before the checks of the outcome: a failing check leaves the function at once, and the
    // tests after it would be without DNS.
    QVERIFY(m_dns.listen());
    QVERIFY2(outcome.finished, "the lookup did not end within its limit");
    QVERIFY(outcome.address.isEmpty());
    QCOMPARE(outcome.text,
             QStringLiteral("No POP3 server found for srv.test: DNS, autoconfiguration and pop/mail "
                            "names tried; please type the server address"));
}

// A cancelled lookup must end within the call itself and count neither as found nor as running.
void TestServerLookup::cancelEndsAtOnce()
{
    ServerLookup lookup;
    lookup.setLimits({StepMs, TotalMs});
    QSignalSpy finished(&lookup, &ServerLookup::finished);
    lookup.start(QStringLiteral("ann@slow.test"));
    // Waits for a second log line, so that the lookup is cancelled in the middle of its work. The
    // delayed answers for slow.test keep it from ending before that.
    QTRY_VERIFY(lookup.log().size() > 1); // asking the DNS now
    lookup.cancel();
    // No event loop runs between cancel() and this line, so the signal must have been sent by
    // cancel() directly, and just once.
    QCOMPARE(finished.count(), 1);
    QVERIFY(lookup.cancelled());
    QVERIFY(!lookup.found());
    QVERIFY(!lookup.isRunning());
}

void TestServerLookup::noMailAddress_data()
{
    QTest::addColumn<QString>("userId");
    QTest::newRow("plain name") << "ann";
    // Splitting at the last @ would leave srv.test, for which there is a server, so this row fails
    // if the second @ is overlooked.
    QTest::newRow("two @") << "ann@x@srv.test";
    QTest::newRow("no local part") << "@srv.test";
    QTest::newRow("domain without a dot") << "ann@localhost";
    QTest::newRow("bad domain") << "ann@exa_mple.test";
}

void TestServerLookup::noMailAddress()
{
    QFETCH(QString, userId);
    QVERIFY(ServerLookup::domainOf(userId).isEmpty());
    const Outcome outcome = lookUp(userId);
    // Even without a question to ask, the lookup ends through its finished signal, so callers have
    // one path for every result.
    QVERIFY(outcome.finished);
    QVERIFY(outcome.address.isEmpty());
    QCOMPARE(outcome.text, userId + QStringLiteral(" is no mail address; please type the server address"));
    // The whole log is compared, so any further step that the lookup took would show up here as an
    // extra line.
    QCOMPARE(outcome.log, QStringList{userId + QStringLiteral(" is no mail address")}); // nothing was asked
}

// Ports 53, 443, 995 and 110 are fixed and may be in use on the machine; a network of the test's
// own keeps them free.
POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QCoreApplication, TestServerLookup)
#include "tst_serverlookup.moc"

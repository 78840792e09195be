// The client's pure text rules: the two numbers of STAT and LIST replies,
// the masked trace of commands, and the forms of the server address.

#include "pop3/pop3client.h"
#include "pop3/serveraddress.h"

#include <QtTest/QTest>
#include <climits>

// Each test runs once for each row that the function of the same name with _data added puts in its
// table. The parsing and masking functions are static and ServerAddress::parse() takes plain text,
// so no client, server or connection is needed. A new rule is checked by adding a row; the row's
// name appears in the report when it fails.
class TestPop3Parsing : public QObject
{
    Q_OBJECT
private slots:
    void parseTwoNumbers_data();
    void parseTwoNumbers();
    void traceOfCommand_data();
    void traceOfCommand();
    void serverAddress_data();
    void serverAddress();
};

void TestPop3Parsing::parseTwoNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // What the two output arguments must hold afterwards, also when the result is false: both are
    // then 0.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("count and size") << "+OK 3 1200" << true << 3 << 1200;
    // The 5 is not handed out: a reply that fails leaves no half result.
    QTest::newRow("one number") << "+OK 5" << false << 0 << 0;
    // Blanks and the line end do not count as something after the number.
    QTest::newRow("one number, blanks after") << "+OK 5 \t\r\n" << false << 0 << 0;
    QTest::newRow("no number") << "+OK" << false << 0 << 0;
    QTest::newRow("empty") << "" << false << 0 << 0;
    // Any text after the first number is enough for success; when it is no number, the second
    // value is 0.
    QTest::newRow("words after the first number") << "+OK 2 messages" << true << 2 << 0;
    // The lines of a LIST reply have no "+OK" in front, so it must be optional.
    QTest::newRow("list entry") << "7 4711" << true << 7 << 4711;
    QTest::newRow("tab between") << "+OK 1\t99" << true << 1 << 99;
    // A count or size with a sign is a server's mistake, never a number.
    QTest::newRow("negative count and size") << "+OK -1 -1" << false << 0 << 0;
    // One bad number spoils both: the 7 is dropped here, and the 3 in the next row.
    QTest::newRow("negative count") << "+OK -3 7" << false << 0 << 0;
    QTest::newRow("negative size") << "+OK 3 -7" << false << 0 << 0;
    // The sign rule ends with the second number; what follows it is free text.
    QTest::newRow("dash in the words after") << "+OK 3 7 - see you" << true << 3 << 7;
    // 2147483647 is INT_MAX, the last value that is stored as it stands.
    QTest::newRow("largest int") << "+OK 2147483647 2147483647" << true << INT_MAX << INT_MAX;
    // One above INT_MAX is held at INT_MAX and does not wrap to a negative number. It still counts
    // as success, and the 5 after it is read as usual.
    QTest::newRow("first overflows") << "+OK 2147483648 5" << true << INT_MAX << 5;
    // Too large even for 64 bits, so reading into a wider integer and then cutting it down would
    // not be enough.
    QTest::newRow("second overflows") << "+OK 5 99999999999999999999999999" << true << 5 << INT_MAX;
    // Overflow depends on the value and not on the number of digits: these run past ten digits and
    // are still 3 and 12.
    QTest::newRow("long zeros") << "+OK 0000000000000000000003 0000000000000000000000012" << true << 3 << 12;
}

void TestPop3Parsing::parseTwoNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, first);
    QFETCH(int, second);
    // No row expects -1, so an output argument that the parser leaves untouched is noticed.
    int a = -1, b = -1;
    QCOMPARE(TPop3Client::ParseTwoNumbers(text, a, b), ok);
    QCOMPARE(a, first);
    QCOMPARE(b, second);
}

void TestPop3Parsing::traceOfCommand_data()
{
    QTest::addColumn<QString>("line");
    // The whole trace line, with the "> " that marks what the client sends.
    QTest::addColumn<QString>("trace");

    QTest::newRow("user") << "USER ann"
                          << "> USER ann";
    QTest::newRow("stat") << "STAT"
                          << "> STAT";
    // The mask is four stars for one letter as for a long phrase, so the trace does not give away
    // the password's length.
    QTest::newRow("short password") << "PASS x"
                                    << "> PASS ****";
    QTest::newRow("long password") << "PASS correct horse battery staple"
                                   << "> PASS ****";
    // Masked as well, so the trace does not show that the password was empty.
    QTest::newRow("empty password") << "PASS "
                                    << "> PASS ****";
    // The command is recognised in any case and traced in capitals.
    QTest::newRow("lower case") << "pass secret"
                                << "> PASS ****";
    // PASS must be a word of its own; a longer word that begins with it is traced unchanged.
    QTest::newRow("a word that starts like it") << "PASSWORD"
                                                << "> PASSWORD";
}

void TestPop3Parsing::traceOfCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, trace);
    QCOMPARE(TPop3Client::TraceOfCommand(line), trace);
}

void TestPop3Parsing::serverAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    // Text and not a number, because an address without a port gives the service name "pop3".
    QTest::addColumn<QString>("port");
    // tls means encrypted from the first byte. stls means a plain start that must be upgraded. No
    // row has both.
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("stls");

    QTest::newRow("name") << "mail.example.org" << true << "mail.example.org"
                          << "pop3" << false << false;
    // Blanks around the address are dropped; one inside makes it invalid, as the last row shows.
    QTest::newRow("blanks around") << "  10.0.0.1 " << true << "10.0.0.1"
                                   << "pop3" << false << false;
    QTest::newRow("name and port") << "localhost:1100" << true << "localhost"
                                   << "1100" << false << false;
    // Without a scheme the port decides: 995 is the port of POP3 over TLS.
    QTest::newRow("port 995 means tls") << "127.0.0.1:995" << true << "127.0.0.1"
                                        << "995" << true << false;
    // The port is read as a decimal number and written anew, so "0110" becomes "110".
    QTest::newRow("leading zeros") << "h:0110" << true << "h"
                                   << "110" << false << false;
    // With more than one colon and no brackets the whole text is the host; the 1 is not taken for
    // a port.
    QTest::newRow("bare ipv6") << "::1" << true << "::1"
                               << "pop3" << false << false;
    // The brackets only mark where the address ends and are not part of the host.
    QTest::newRow("bracketed ipv6") << "[::1]" << true << "::1"
                                    << "pop3" << false << false;
    QTest::newRow("bracketed ipv6 and port") << "[::1]:2110" << true << "::1"
                                             << "2110" << false << false;
    QTest::newRow("pop3 scheme") << "pop3://h" << true << "h"
                                 << "pop3" << false << false;
    // Schemes are recognised in any case, and a single slash at the end is accepted.
    QTest::newRow("pop3 scheme, port, slash") << "POP3://h:1234/" << true << "h"
                                              << "1234" << false << false;
    // A scheme outranks the port: 995 switches TLS on only where no scheme is given.
    QTest::newRow("pop3 scheme keeps 995 plain") << "pop3://h:995" << true << "h"
                                                 << "995" << false << false;
    // Here the default port is 995; the other two schemes fall back to "pop3".
    QTest::newRow("pop3s scheme") << "pop3s://h" << true << "h"
                                  << "995" << true << false;
    QTest::newRow("pop3s scheme and port") << "pop3s://127.0.0.1:1234" << true << "127.0.0.1"
                                           << "1234" << true << false;
    QTest::newRow("pop3s ipv6") << "pop3s://[::1]:1995" << true << "::1"
                                << "1995" << true << false;
    // Starts on the plain port, since the upgrade happens inside the session.
    QTest::newRow("stls scheme") << "pop3+stls://h" << true << "h"
                                 << "pop3" << false << true;
    QTest::newRow("stls scheme, port, slash") << "POP3+STLS://127.0.0.1:1100/" << true << "127.0.0.1"
                                              << "1100" << false << true;
    QTest::newRow("stls scheme keeps 995 plain") << "pop3+stls://[::1]:995" << true << "::1"
                                                 << "995" << false << true;

    // From here on the addresses are invalid. The empty and false columns are only fillers,
    // because the test ends after isValid() for these rows.
    QTest::newRow("empty") << "" << false << ""
                           << "" << false << false;
    QTest::newRow("port only") << ":110" << false << ""
                               << "" << false << false;
    // A colon announces a port, so leaving it out is an error and does not select the default.
    QTest::newRow("empty port") << "h:" << false << ""
                                << "" << false << false;
    // Valid ports run from 1 to 65535; this row and the next lie just outside.
    QTest::newRow("port zero") << "h:0" << false << ""
                               << "" << false << false;
    QTest::newRow("port too big") << "h:65536" << false << ""
                                  << "" << false << false;
    // "pop3" is what port() gives by default, but it is not accepted as a port in the address.
    QTest::newRow("port not a number") << "h:pop3" << false << ""
                                       << "" << false << false;
    // Only digits count. Qt's own number conversion would accept the plus sign.
    QTest::newRow("signed port") << "h:+110" << false << ""
                                 << "" << false << false;
    QTest::newRow("unclosed bracket") << "[::1:110" << false << ""
                                      << "" << false << false;
    // Brackets are for IPv6 addresses only.
    QTest::newRow("ipv4 in brackets") << "[1.2.3.4]:110" << false << ""
                                      << "" << false << false;
    QTest::newRow("junk after bracket") << "[::1]x" << false << ""
                                        << "" << false << false;
    QTest::newRow("other scheme") << "imap://h" << false << ""
                                  << "" << false << false;
    QTest::newRow("stls without host") << "pop3+stls://" << false << ""
                                       << "" << false << false;
    // One scheme is taken off the front; a second one is not a valid host.
    QTest::newRow("stls and tls schemes") << "pop3+stls://pop3s://h" << false << ""
                                          << "" << false << false;
    // Only the bare slash is tolerated, not a path after it.
    QTest::newRow("path") << "pop3://h/inbox" << false << ""
                          << "" << false << false;
    QTest::newRow("blank inside") << "mail example" << false << ""
                                  << "" << false << false;
}

void TestPop3Parsing::serverAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const ServerAddress address = ServerAddress::parse(text);
    QCOMPARE(address.isValid(), valid);
    if (!valid)
        return;
    // QTEST compares with the named column of the current row, so these columns need no QFETCH.
    QTEST(address.host(), "host");
    QTEST(address.port(), "port");
    QTEST(address.tls(), "tls");
    QTEST(address.stlsRequired(), "stls");
}

// These tests need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestPop3Parsing)
#include "tst_pop3parsing.moc"

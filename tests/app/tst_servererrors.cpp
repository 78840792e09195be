// The server error table as a table: what each trace text of the client
// tells, in which order, with which field appended and where the focus goes.
#include "app/servererrors.h"
#include "watch/mailboxwatch.h"

#include <QtTest/QtTest>

namespace {
using Kind = ServerErrorReport::Kind;
using Append = ServerErrorReport::Append;
using Action = ServerErrorReport::Action;

// The expected reports, shared by both tests. They are compared as a whole, so even the blank
// after a colon counts, also here where no field follows it.
const ServerErrorReport NoUser{Kind::AuthRefused, QStringLiteral("No user specified : "), Append::Nothing,
                               Action::EmptyPasswordFocusUser};
const ServerErrorReport UnknownUser{Kind::AuthRefused, QStringLiteral("User unknown, or Access denied :"),
                                    Append::Nothing, Action::EmptyPasswordFocusUser};
// The report holds no host name of its own; it only says that the address is to be appended, which
// textFor() does later.
const ServerErrorReport NoConnection{Kind::NoConnection, QStringLiteral("Error connecting to the host : "),
                                     Append::Address, Action::None};
// Three different replies in the table lead to this one: a failed password, a missing password,
// and the [AUTH] code where codes are announced.
const ServerErrorReport WrongPassword{Kind::AuthRefused, QStringLiteral("Authorisation failed for user : "),
                                      Append::UserId, Action::FocusPassword};
const ServerErrorReport BadAddress{Kind::BadAddress, QStringLiteral("Cannot convert host address : "),
                                   Append::Address, Action::None};
const QStringList RespCodes{QStringLiteral("RESP-CODES")};
} // namespace

// Lets the type serve as a test column, alone and inside a QList. It has to stand outside the
// namespace above and before the first addColumn() that uses it.
Q_DECLARE_METATYPE(ServerErrorReport)

class TestServerErrors : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void textWithTheFields_data();
    void textWithTheFields();
};

void TestServerErrors::table_data()
{
    // The text carries the trace's mark: "> " for a line sent, "< " for one received, and none for
    // a message of the client's own.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QList<ServerErrorReport>>("reports");
    const QList<ServerErrorReport> none;
    QTest::newRow("a command") << "> USER ann" << QStringList() << true << none;
    QTest::newRow("a good reply") << "< +OK 2 320" << QStringList() << true << none;
    QTest::newRow("no user") << "< -ERR No user specified" << QStringList() << true
                             << QList<ServerErrorReport>{NoUser};
    // The reply is matched in small letters, while the text shown to the user has its own
    // capitals.
    QTest::newRow("unknown user") << "< -ERR user unknown, or access denied" << QStringList() << true
                                  << QList<ServerErrorReport>{UnknownUser};
    // This text has no "< " in front and must be recognised all the same.
    QTest::newRow("the client's own: no connection")
        << "-ERR Can't connect to host 'pop.example.org'" << QStringList() << false
        << QList<ServerErrorReport>{NoConnection};
    QTest::newRow("wrong password") << "< -ERR Password failed for ann" << QStringList() << true
                                    << QList<ServerErrorReport>{WrongPassword};
    // A missing password gives the same report as a wrong one, so the focus goes to the password
    // field in both cases.
    QTest::newRow("no password") << "< -ERR No password specified" << QStringList() << true
                                 << QList<ServerErrorReport>{WrongPassword};
    QTest::newRow("the client's own: bad address")
        << "-ERR SetAddr: Cannot convert host address 'no such'" << QStringList() << false
        << QList<ServerErrorReport>{BadAddress};
    // Letter case counts.
    QTest::newRow("password failed in small letters")
        << "< -ERR password failed for ann" << QStringList() << true << none;
    // Two rows in one text: two reports, in the table's order.
    QTest::newRow("two rows") << "< -ERR No password specified; No user specified" << QStringList() << true
                              << QList<ServerErrorReport>{NoUser, WrongPassword};
    // Codes count only where the server says it sends them.
    QTest::newRow("[AUTH] with RESP-CODES") << "< -ERR [AUTH] Authentication failed." << RespCodes << true
                                            << QList<ServerErrorReport>{WrongPassword};
    // The same reply as in the row above, with only the capability gone. Its words alone match no
    // row either, so nothing is reported.
    QTest::newRow("[AUTH] without RESP-CODES")
        << "< -ERR [AUTH] Authentication failed." << QStringList() << true << none;
    QTest::newRow("[IN-USE]")
        << "< -ERR [IN-USE] Mailbox locked" << RespCodes << true
        << QList<ServerErrorReport>{
               {Kind::ServerBusy,
                QStringLiteral("Another program is using the mailbox just now; try again in a moment."),
                Append::Nothing, Action::None}};
    // Same kind as [IN-USE] but with other words; neither appends a field nor moves the focus.
    QTest::newRow("[SYS/TEMP]") << "< -ERR [SYS/TEMP] Try later" << RespCodes << true
                                << QList<ServerErrorReport>{
                                       {Kind::ServerBusy,
                                        QStringLiteral(
                                            "The mail server has a passing problem; try again in a moment."),
                                        Append::Nothing, Action::None}};
    // A busy server's words are no wrong password, whatever they say.
    QTest::newRow("[IN-USE] with a row's words")
        << "< -ERR [IN-USE] Password failed for ann" << RespCodes << true
        << QList<ServerErrorReport>{
               {Kind::ServerBusy,
                QStringLiteral("Another program is using the mailbox just now; try again in a moment."),
                Append::Nothing, Action::None}};
}

void TestServerErrors::table()
{
    QFETCH(QString, text);
    QFETCH(QStringList, capabilities);
    QFETCH(bool, encrypted);
    QFETCH(QList<ServerErrorReport>, reports);
    ServerTrace trace;
    trace.text = text;
    trace.capabilities = capabilities;
    trace.encrypted = encrypted;
    // Comparing the lists checks the number and the order of the reports as well as their
    // contents.
    QCOMPARE(ServerErrorReports(trace), reports);

    // A connection stopped for its security is told elsewhere, in other words.
    trace.securityStop = true;
    // Every row is run a second time with only this flag changed, so the flag has to silence even
    // those texts that gave a report just before.
    QVERIFY(ServerErrorReports(trace).isEmpty());
}

void TestServerErrors::textWithTheFields_data()
{
    QTest::addColumn<ServerErrorReport>("report");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing appended") << UnknownUser << "User unknown, or Access denied :";
    // The trace puts the host in quotes, but the text uses the address handed to textFor(), which
    // has none.
    QTest::newRow("the address, without quotes")
        << NoConnection << "Error connecting to the host : pop.example.org";
    QTest::newRow("the user id") << WrongPassword << "Authorisation failed for user : ann";
}

void TestServerErrors::textWithTheFields()
{
    QFETCH(ServerErrorReport, report);
    QFETCH(QString, text);
    // Both fields are passed for every row; the report's Append value decides which one is used,
    // if any. With UnknownUser neither may show up.
    QCOMPARE(report.textFor(QStringLiteral("pop.example.org"), QStringLiteral("ann")), text);
}

// The table is tested without widgets, so a QCoreApplication is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestServerErrors)
#include "tst_servererrors.moc"

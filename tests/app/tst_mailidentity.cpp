// New mail told by the server's unique ids: a table of mailbox histories
// between two checks, the question's count (across a restart too, where a
// server without ids is told by the mails' headers), the pass that finds the mailbox
// changed under it, and the bytes of a check that finds nothing changed.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/newmailannouncer.h"
#include "app/start.h"
#include "app/startup.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QtTest/QtTest>

namespace {

// A mail from and about name; with an id, the server gives it that id.
QByteArray named(const QByteArray& name, const QByteArray& uidl = {})
{
    QList<QByteArray> header{"From: " + name, "Subject: about " + name};
    if (!uidl.isEmpty())
        header << "X-UIDL: " + uidl;
    return AppFixture::mail(header);
}

QList<QByteArray> namedMails(const QByteArrayList& names)
{
    QList<QByteArray> list;
    for (const QByteArray& name : names)
        list << named(name);
    return list;
}

// The senders of the boxes shown, in order.
QStringList boxSenders(const QStringList& boxes)
{
    static const QRegularExpression from(QStringLiteral("From: (\\S+)"));
    QStringList senders;
    for (const QString& box : boxes)
        senders << from.match(box).captured(1);
    return senders;
}

// "number sender" of every summary row, in the list's order.
QStringList rows(const TSummary& summary)
{
    QStringList texts;
    for (int i = 0; i < summary.RowCount(); ++i) {
        texts << summary.cellText(i, 0) + summary.cellText(i, 1);
    }
    return texts;
}

QList<QByteArray> lines(std::initializer_list<const char*> commands)
{
    QList<QByteArray> list;
    for (const char* command : commands)
        list << QByteArray(command) + "\r\n";
    return list;
}

} // namespace

class TestMailIdentity : public QObject
{
    Q_OBJECT

private slots:
    void history_data();
    void history();
    void questionCountsNewMails();
    void restartAsksOnlyForMailsArrivedMeanwhile_data();
    void restartAsksOnlyForMailsArrivedMeanwhile();
    void tooltipCountsWaitingMailsThatAreNotNew();
    void passFindsMailsMoved();
    void unchangedMailboxAsksOnlyTheLastId();
    void refusedUidlIsRemembered();
    void idsThatMoveFallBackToTheCount();
    void deleteKeepsTheOtherRows();
    void twinsWithoutIdsAreNotDeleted();
    void lookAlikeIsNotDeleted_data();
    void lookAlikeIsNotDeleted();
};

void TestMailIdentity::history_data()
{
    QTest::addColumn<bool>("uidl");                // the server answers UIDL
    QTest::addColumn<QList<QByteArray>>("before"); // at the login
    QTest::addColumn<QList<QByteArray>>("after");  // at the next check
    QTest::addColumn<QByteArray>("statReply");     // a lying STAT; empty: the truth
    QTest::addColumn<QStringList>("loginBoxes");   // senders announced at the login
    QTest::addColumn<QStringList>("boxes");        // senders announced at the next check
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<bool>("byIds");

    const QList<QByteArray> three = namedMails({"A", "B", "C"});
    const QStringList abc{"A", "B", "C"};
    QTest::newRow("arrival only") << true << three << namedMails({"A", "B", "C", "D"}) << QByteArray() << abc
                                  << QStringList{"D"} << QStringList{"1 A", "2 B", "3 C", "4 D"} << true;
    QTest::newRow("deletion only") << true << three << namedMails({"B", "C"}) << QByteArray() << abc
                                   << QStringList() << QStringList{"1 B", "2 C"} << true;
    QTest::newRow("one deleted, one arrived")
        << true << three << namedMails({"A", "C", "D"}) << QByteArray() << abc << QStringList{"D"}
        << QStringList{"1 A", "2 C", "3 D"} << true;

    QByteArrayList eighteen, thirteen;
    for (int i = 1; i <= 18; ++i) {
        eighteen << "M" + QByteArray::number(i);
        if (i % 4 != 1 || i > 17)
            thirteen << "M" + QByteArray::number(i);
    }
    QStringList eighteenShown, thirteenRows;
    for (const QByteArray& name : std::as_const(eighteen))
        eighteenShown << QString::fromLatin1(name);
    eighteenShown = eighteenShown.mid(0, NewMailAnnouncer::MaxAnnouncedPerPass);
    for (int i = 0; i < thirteen.size(); ++i)
        thirteenRows << QString::number(i + 1) + QLatin1Char(' ') + QString::fromLatin1(thirteen[i]);
    QTest::newRow("many deleted, none arrived")
        << true << namedMails(eighteen) << namedMails(thirteen) << QByteArray() << eighteenShown
        << QStringList() << thirteenRows << true;

    // Without UIDL the count decides, as it always has: an unchanged count
    // is nothing new, a smaller one lists everything again.
    QTest::newRow("no UIDL: one deleted, one arrived")
        << false << three << namedMails({"A", "C", "D"}) << QByteArray() << abc << QStringList()
        << QStringList{"1 A", "2 B", "3 C"} << false;
    QTest::newRow("no UIDL: deletion only") << false << three << namedMails({"B", "C"}) << QByteArray() << abc
                                            << QStringList{"B", "C"} << QStringList{"1 B", "2 C"} << false;
    QTest::newRow("no UIDL: arrival only")
        << false << three << namedMails({"A", "B", "C", "D"}) << QByteArray() << abc << QStringList{"D"}
        << QStringList{"1 A", "2 B", "3 C", "4 D"} << false;

    // Every character RFC 1939 allows in an id, and its longest length.
    const QByteArray odd = "!\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~";
    const QByteArray longest(70, '~');
    const QList<QByteArray> oddThree{named("A", odd), named("B", longest), named("C", "c")};
    QTest::newRow("odd but legal ids")
        << true << oddThree << QList<QByteArray>{oddThree[0], oddThree[2], named("D", odd + "x")}
        << QByteArray() << abc << QStringList{"D"} << QStringList{"1 A", "2 C", "3 D"} << true;

    // A server that lies: two mails with one id cannot be told apart, so
    // the count decides; ids beyond STAT's count are left out.
    const QList<QByteArray> twins{named("A", "same"), named("B", "same"), named("C", "c")};
    QTest::newRow("duplicate ids") << true << twins
                                   << QList<QByteArray>{twins[0], twins[1], twins[2], named("D", "d")}
                                   << QByteArray() << abc << QStringList{"D"}
                                   << QStringList{"1 A", "2 B", "3 C", "4 D"} << false;
    QTest::newRow("more ids than STAT counts")
        << true << three << namedMails({"A", "C", "D"}) << QByteArray("+OK 2 100") << QStringList{"A", "B"}
        << QStringList{"C"} << QStringList{"1 A", "2 C"} << true;
}

void TestMailIdentity::history()
{
    QFETCH(bool, uidl);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QList<QByteArray>, after);
    QFETCH(QByteArray, statReply);
    QFETCH(QStringList, loginBoxes);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, rowsAfter);
    QFETCH(bool, byIds);

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(uidl);
    f.server.setStatReply(statReply);
    QVERIFY(f.loginToMailbox(before));
    QCOMPARE(boxSenders(f.dialogs.messages), loginBoxes);
    f.dialogs.messages.clear();

    f.server.setMessages(after);
    f.start().CheckNow1Click();

    if (boxes.isEmpty()) {
        // "&Check Now" says nothing came.
        QCOMPARE(f.dialogs.messages.size(), 1);
        QVERIFY2(f.dialogs.messages.first().startsWith(QStringLiteral("No new mails for : ann...")),
                 qPrintable(f.dialogs.messages.first()));
    } else {
        QCOMPARE(boxSenders(f.dialogs.messages), boxes);
    }
    QCOMPARE(rows(f.summary()), rowsAfter);
    QCOMPARE(f.start().watch().checkedByIds(), byIds);

    // A check later, with nothing changed, announces nothing again.
    f.dialogs.messages.clear();
    f.start().Timer1Timer();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(u'\n')));
    QCOMPARE(rows(f.summary()), rowsAfter);
    QVERIFY2(f.server.errors().isEmpty(), qPrintable(f.server.errors().join(u'\n')));
}

void TestMailIdentity::questionCountsNewMails()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    QVERIFY(f.loginToMailbox(namedMails({"A", "B", "C"})));
    f.form1().ask->setChecked(true);
    f.dialogs.messages.clear();

    // Four mails wait, as many as were announced and one more; two are new.
    f.server.setMessages(namedMails({"A", "C", "D", "E"}));
    f.start().Timer1Timer();

    QCOMPARE(f.dialogs.questions, QStringList{QStringLiteral("There are [ 2 ] mails waiting for POP UP \r\n"
                                                             " Do you want all mails to pop up ?")});
    QCOMPARE(boxSenders(f.dialogs.messages), (QStringList{"D", "E"}));
    // The tooltip counts every mail waiting.
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 4 ] mails waiting for you"));
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "2 C", "3 D", "4 E"}));
}

void TestMailIdentity::tooltipCountsWaitingMailsThatAreNotNew()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    QVERIFY(f.loginToMailbox(namedMails({"A", "B", "C"})));

    // Started again with nothing new: the tooltip counts what waits all
    // the same, and no box comes.
    f.startup.reset();
    f.dialogs.messages.clear();
    f.create();
    QVERIFY(f.loginToMailbox(namedMails({"A", "B", "C"})));
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));

    // Another program fetched one: the count follows, with nothing new.
    f.server.setMessages(namedMails({"A", "C"}));
    f.start().Timer1Timer();
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestMailIdentity::restartAsksOnlyForMailsArrivedMeanwhile_data()
{
    QTest::addColumn<bool>("uidl");                // the server answers UIDL
    QTest::addColumn<QList<QByteArray>>("before"); // announced in the first run
    QTest::addColumn<QList<QByteArray>>("after");  // waiting at the restart
    QTest::addColumn<QString>("asked");            // the question's count; empty: no question
    QTest::addColumn<QStringList>("boxes");        // senders announced after the restart

    // Two mails arrive while the program is not running, one goes.
    QTest::newRow("by the ids") << true << namedMails({"A", "B", "C"}) << namedMails({"A", "C", "D", "E"})
                                << QStringLiteral("2") << QStringList{"D", "E"};
    QTest::newRow("by the headers") << false << namedMails({"A", "B", "C"})
                                    << namedMails({"A", "C", "D", "E"}) << QStringLiteral("2")
                                    << QStringList{"D", "E"};
    // One new mail is announced without a question, as in a run.
    QTest::newRow("by the headers, one new")
        << false << namedMails({"A", "B", "C"}) << namedMails({"A", "B", "C", "D"}) << QString()
        << QStringList{"D"};
    // A mail announced before behind a new one: counted out all the same,
    // and the new one ahead of it is not passed over.
    QTest::newRow("by the headers, out of order")
        << false << namedMails({"A", "B"}) << namedMails({"A", "D", "B", "E"}) << QStringLiteral("2")
        << QStringList{"D", "E"};
    // Two mails with the very same headers: they cannot be told apart, so
    // every waiting mail counts, as on a first start.
    QList<QByteArray> twins{named("T"), named("T"), named("A")};
    QTest::newRow("headers alike") << false << twins << (QList<QByteArray>(twins) << named("D"))
                                   << QStringLiteral("4") << QStringList{"T", "T", "A", "D"};
}

void TestMailIdentity::restartAsksOnlyForMailsArrivedMeanwhile()
{
    QFETCH(bool, uidl);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QList<QByteArray>, after);
    QFETCH(QString, asked);
    QFETCH(QStringList, boxes);

    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(uidl);
    QVERIFY(f.loginToMailbox(before));
    QCOMPARE(f.dialogs.messages.size(), before.size());

    // The program ends; mails arrive, and go; it starts again.
    f.startup.reset();
    f.dialogs.messages.clear();
    f.dialogs.questions.clear();
    f.create();
    f.form1().ask->setChecked(true);
    QVERIFY(f.loginToMailbox(after));

    const QStringList questions =
        asked.isEmpty() ? QStringList()
                        : QStringList{QStringLiteral("There are [ %1 ] mails waiting for POP UP \r\n"
                                                     " Do you want all mails to pop up ?")
                                          .arg(asked)};
    QCOMPARE(f.dialogs.questions, questions);
    QCOMPARE(boxSenders(f.dialogs.messages), boxes);
    QCOMPARE(f.start().Tray->Hint(),
             QStringLiteral("There are [ %1 ] mails waiting for you").arg(after.size()));
    // And the next check finds nothing new.
    f.dialogs.messages.clear();
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages, QStringList());

    // A list of announced mails that cannot be read is told once; every
    // waiting mail is then announced, as at a first start.
    f.startup.reset();
    f.dialogs.messages.clear();
    f.dialogs.questions.clear();
    const QStringList kept = QDir(f.stateFolder()).entryList({QStringLiteral("announced-*.json")});
    QCOMPARE(kept.size(), 1);
    {
        QFile file(f.stateFolder() + QLatin1Char('/') + kept.first());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not json");
    }
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(after));
    QCOMPARE(f.dialogs.messages.filter(QStringLiteral("could not be read")).size(), 1);
    QCOMPARE(boxSenders(f.dialogs.messages.filter(QStringLiteral("From: "))).size(), after.size());
    QCOMPARE(QDir(f.stateFolder()).entryList({QStringLiteral("announced-*.json.bad-*")}).size(), 1);
}

void TestMailIdentity::passFindsMailsMoved()
{
    AppFixture f;
    f.create();
    f.server.serveUidl(true);
    QVERIFY(f.loginToMailbox(namedMails({"A"})));
    f.dialogs.messages.clear();

    // Two mails arrive; while the question waits, another program deletes
    // mail 1, so the new mails are 1 and 2 when the pass reads them.
    f.server.setMessages(namedMails({"A", "B", "C"}));
    f.dialogs.onShow = [&f](const QString& text) {
        if (text.contains(QStringLiteral("POP UP")))
            f.server.setMessages(namedMails({"B", "C"}));
    };
    f.start().Timer1Timer();

    QCOMPARE(f.dialogs.questions.size(), 1);
    QCOMPARE(boxSenders(f.dialogs.messages), (QStringList{"B", "C"}));
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "1 B", "2 C"}));
    f.dialogs.onShow = nullptr;

    // The next check drops the row of the mail that went.
    f.dialogs.messages.clear();
    f.start().Timer1Timer();
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(rows(f.summary()), (QStringList{"1 B", "2 C"}));
}

void TestMailIdentity::unchangedMailboxAsksOnlyTheLastId()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    QVERIFY(f.loginToMailbox(namedMails({"A", "B", "C"})));
    const QByteArray lastId = ScriptedPop3Server::uidlOf(named("C"));

    int before = f.server.connectionCount();
    f.start().Timer1Timer();
    QCOMPARE(f.server.connectionCount(), before + 1);
    QCOMPARE(f.server.received(before), lines({"CAPA", "USER ann", "PASS secret", "STAT", "UIDL 3", "QUIT"}));
    QVERIFY(!lastId.isEmpty());

    // Mail 3 replaced by another: the same count, another last id, so the
    // whole listing is asked; the pass then makes sure of the one new mail.
    f.server.setMessages(namedMails({"A", "B", "D"}));
    before = f.server.connectionCount();
    f.start().Timer1Timer();
    QCOMPARE(f.server.received(before),
             lines({"CAPA", "USER ann", "PASS secret", "STAT", "UIDL 3", "UIDL", "QUIT"}));
    QCOMPARE(f.server.received(before + 1),
             lines({"CAPA", "USER ann", "PASS secret", "STAT", "UIDL 3", "LIST 3", "TOP 3 0", "QUIT"}));
    QCOMPARE(boxSenders(f.dialogs.messages).last(), QStringLiteral("D"));
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "2 B", "3 D"}));
}

void TestMailIdentity::refusedUidlIsRemembered()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(namedMails({"A", "B"})));
    QVERIFY(f.start().watch().serverLacksUidl(f.server.address()));
    QCOMPARE(f.server.commandCount("UIDL"), 1);

    // Later checks are today's check, byte for byte.
    const int before = f.server.connectionCount();
    f.start().Timer1Timer();
    QCOMPARE(f.server.received(before), lines({"CAPA", "USER ann", "PASS secret", "STAT", "QUIT"}));
    QCOMPARE(f.server.commandCount("UIDL"), 1);
}

// A server that gives every mail a new id at every session: the same
// mails, the same count and size, and ids that never match.
void TestMailIdentity::idsThatMoveFallBackToTheCount()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    f.server.setUidlsMoving(true);
    QVERIFY(f.loginToMailbox({}));
    f.dialogs.messages.clear();
    f.server.setMessages(namedMails({"A", "B", "C"}));

    for (int check = 0; check < 3; ++check)
        f.start().Timer1Timer();

    // Each mail is announced once; the user is told once why the count
    // decides there.
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "2 B", "3 C"}));
    QCOMPARE(boxSenders(f.dialogs.messages.filter(QStringLiteral("From: "))), (QStringList{"A", "B", "C"}));
    const QStringList told = f.dialogs.messages.filter(QStringLiteral("new ids at every check"));
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().contains(f.server.address()));
    QVERIFY(f.start().watch().serverMovesIds(f.server.address()));
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 3 ] mails waiting for you"));

    // A mail that comes later is told by the count.
    f.server.addMessage(named("D"));
    f.start().Timer1Timer();
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "2 B", "3 C", "4 D"}));
    QCOMPARE(f.dialogs.messages.filter(QStringLiteral("new ids at every check")).size(), 1);
}

void TestMailIdentity::deleteKeepsTheOtherRows()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(true);
    QVERIFY(f.loginToMailbox(namedMails({"A", "B", "C"})));
    // Rows rebuilt (removed and added again) would leave these invalid.
    const QPersistentModelIndex rowA(f.summary().mails().index(0, 0));
    const QPersistentModelIndex rowC(f.summary().mails().index(2, 0));
    f.dialogs.messages.clear();

    f.summary().selectRow(1);
    f.summary().DeleteSelected();

    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(u'\n')));
    QCOMPARE(f.server.messages(), (QList<QByteArray>{named("A"), named("C")}));
    // The re-check rebuilt nothing: the rows that stay are the same rows,
    // and C has taken its new number.
    QCOMPARE(rows(f.summary()), (QStringList{"1 A", "2 C"}));
    QVERIFY(rowA.isValid() && rowC.isValid());
    QCOMPARE(rowA.row(), 0);
    QCOMPARE(rowC.row(), 1);
}

// Two mails with one sender, subject, date and size and no Message-ID: only
// the body tells them apart, and without the server's ids nothing the
// program reads does.
void TestMailIdentity::twinsWithoutIdsAreNotDeleted()
{
    auto twin = [](const QByteArray& body) {
        return QByteArray("From: Shop <news@shop.example>\r\nSubject: Offer\r\n"
                          "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n") +
               body + "\r\n";
    };
    const QList<QByteArray> mailbox{named("A"), twin("first body"), twin("other body")};
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(mailbox));
    QCOMPARE(f.summary().RowCount(), 3);
    f.summary().selectRow(1);
    f.dialogs.messages.clear();
    f.summary().DeleteSelected();

    QCOMPARE(
        f.dialogs.messages,
        QStringList{QStringLiteral("The mailbox has changed since mail 2 was listed; it was not deleted.")});
    QVERIFY(!f.server.allReceived().join().contains("DELE"));
    QCOMPARE(f.server.messages(), mailbox);

    // A mail with no twin is still deleted.
    f.summary().selectRow(0);
    f.dialogs.messages.clear();
    f.summary().DeleteSelected();
    QCOMPARE(f.server.messages(), (QList<QByteArray>{mailbox[1], mailbox[2]}));
}

void TestMailIdentity::lookAlikeIsNotDeleted_data()
{
    QTest::addColumn<bool>("uidl");
    QTest::newRow("by the server's id") << true;
    QTest::newRow("by the header's digest") << false;
}

void TestMailIdentity::lookAlikeIsNotDeleted()
{
    QFETCH(bool, uidl);
    // Rows 3 and 4: one sender, one subject, one size; only the Message-ID
    // and the body tell them apart.
    auto code = [](const QByteArray& digits) {
        return QByteArray("From: Bank <no-reply@bank.example>\r\nSubject: Your code\r\nMessage-ID: <") +
               digits + "@bank.example>\r\n\r\nYour code is " + digits + "\r\n";
    };
    const QList<QByteArray> mailbox{named("A"), named("B"), code("111111"), code("222222")};
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    f.server.serveUidl(uidl);
    QVERIFY(f.loginToMailbox(mailbox));
    QCOMPARE(f.summary().RowCount(), 4);

    // Another program deletes mail 2: the mail that was 4 is now 3.
    f.server.setMessages({mailbox[0], mailbox[2], mailbox[3]});
    f.summary().selectRow(2);
    f.dialogs.messages.clear();
    f.summary().DeleteSelected();

    QCOMPARE(
        f.dialogs.messages,
        QStringList{QStringLiteral("The mailbox has changed since mail 3 was listed; it was not deleted.")});
    QVERIFY(!f.server.allReceived().join().contains("DELE"));
    QCOMPARE(f.server.messages(), (QList<QByteArray>{mailbox[0], mailbox[2], mailbox[3]}));
}

QTEST_MAIN(TestMailIdentity)
#include "tst_mailidentity.moc"

// The texts of several mailboxes: the tooltip's total and a line per mailbox
// where the tray has room (a failing one hides no count), and the box and
// the notice naming the mailbox a mail came to.

#include "app/mailboxeshint.h"
#include "app/newmailnotice.h"
#include "app/popuptext.h"
#include "platform/notificationarea.h"

#include <QtTest/QTest>

using Mailboxes = QList<MailboxesHint::Mailbox>;
// QTest's addColumn and QFETCH look up a cell's type in Qt's meta-type system, so the list is
// declared there, under the one name that both use.
Q_DECLARE_METATYPE(Mailboxes)

class TestMailboxesTexts : public QObject
{
    Q_OBJECT
private slots:
    void tooltip_data();
    void tooltip();
    void longTooltipKeepsToItsRoom();
    void boxNamesTheMailbox();
    void noticeNamesTheMailbox();
};

// The rows pair a list of mailboxes with the room the tray gives and the exact text expected. Rows
// named "long" get a line per mailbox, rows named "short" one line with the total and at most one
// remark.
void TestMailboxesTexts::tooltip_data()
{
    QTest::addColumn<Mailboxes>("mailboxes");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("tooltip");

    // Set by position: the name, the mails waiting, whether it was checked yet and the text of its
    // last failure. A fifth value, given further down, counts new mails without a box.
    const MailboxesHint::Mailbox work{"ann@pop.example.org", 2, true, {}};
    const MailboxesHint::Mailbox home{"ann@example.net", 1, true, {}};
    const MailboxesHint::Mailbox failing{"bob@pop.example.com", 4, true, "Connection refused"};
    const MailboxesHint::Mailbox fresh{"new@pop.example.com", 0, false, {}};
    // A cell must have the very type of its column, so both limits are held as int to match
    // "room".
    const int longTip = NotifyIconData::MaxLongTip;
    const int shortTip = NotifyIconData::MaxTip;

    QTest::newRow("long: a line each") << Mailboxes{work, home} << longTip
                                       << "There are [ 3 ] mails waiting for you\n"
                                          "ann@pop.example.org: 2 waiting\n"
                                          "ann@example.net: 1 waiting";
    // The failure takes the place of that mailbox's own count in its line, but its 4 mails still
    // go into the total: 2 + 4 + 1 = 7.
    QTest::newRow("long: a failure hides no count")
        << Mailboxes{work, failing, home} << longTip
        << "There are [ 7 ] mails waiting for you\n"
           "ann@pop.example.org: 2 waiting\n"
           "bob@pop.example.com: Mail check failed : Connection refused\n"
           "ann@example.net: 1 waiting";
    // A total of 1 takes the singular wording. The mailbox not checked yet adds 0, and its line
    // says so instead of claiming "0 waiting".
    QTest::newRow("long: one not checked yet") << Mailboxes{home, fresh} << longTip
                                               << "There is [ 1 ] mail waiting for you\n"
                                                  "ann@example.net: 1 waiting\n"
                                                  "new@pop.example.com: not checked yet";
    QTest::newRow("long: none waiting") << Mailboxes{{"a@b", 0, true, {}}, {"c@d", 0, true, {}}} << longTip
                                        << "No mails waiting\na@b: 0 waiting\nc@d: 0 waiting";
    QTest::newRow("short: the total")
        << Mailboxes{work, home} << shortTip << "There are [ 3 ] mails waiting for you";
    // One line has no space for names or reasons, so the failure shrinks to a count of failing
    // mailboxes after the total.
    QTest::newRow("short: the failing counted")
        << Mailboxes{work, failing, home} << shortTip << "There are [ 7 ] mails waiting for you; 1 failed";
    // Mails a pass listed past its cap of boxes, as one mailbox's tooltip says.
    MailboxesHint::Mailbox crowded{"ann@pop.example.org", 14, true, {}, 4};
    // The 4 mails without a box are part of the 14, not on top of them, so the total is 14 + 1 =
    // 15.
    QTest::newRow("long: mails without a box") << Mailboxes{crowded, home} << longTip
                                               << "There are [ 15 ] mails waiting for you\n"
                                                  "ann@pop.example.org: 14 waiting; 4 new without a box\n"
                                                  "ann@example.net: 1 waiting";
    QTest::newRow("short: mails without a box counted")
        << Mailboxes{crowded, home} << shortTip
        << "There are [ 15 ] mails waiting for you; 4 new without a box";
    // A mailbox whose check waits for the network says so, as the tooltip of
    // one mailbox does; its count stays in the total.
    MailboxesHint::Mailbox waiting = home;
    // Changed on a copy, so home itself stays usable as an ordinary mailbox. The copy keeps its
    // count of 1, which gives 2 + 1 = 3 in the total.
    waiting.heldBack = true;
    QTest::newRow("long: one waits for the network") << Mailboxes{work, waiting} << longTip
                                                     << "There are [ 3 ] mails waiting for you\n"
                                                        "ann@pop.example.org: 2 waiting\n"
                                                        "ann@example.net: no network, no mail check";
    QTest::newRow("short: one waits for the network")
        << Mailboxes{work, waiting} << shortTip << "There are [ 3 ] mails waiting for you; no network";
    // Where both do not fit, the failure is told.
    QTest::newRow("short: a failure before mails without a box")
        << Mailboxes{crowded, failing} << shortTip << "There are [ 18 ] mails waiting for you; 1 failed";
}

void TestMailboxesTexts::tooltip()
{
    QFETCH(Mailboxes, mailboxes);
    QFETCH(int, room);
    QFETCH(QString, tooltip);
    const QString built = MailboxesHint::build(mailboxes, room);
    QCOMPARE(built, tooltip);
    // Matching the text is not enough: a row whose expected text were itself too long for its room
    // would pass without this.
    QVERIFY(built.size() <= room);
}

void TestMailboxesTexts::longTooltipKeepsToItsRoom()
{
    // Twenty mailboxes with long failures: as many lines as fit, then how
    // many more there are; the total always first.
    Mailboxes many;
    // Each mailbox has one mail, so the total is 20 whatever lines are dropped. Those with an odd
    // number fail with 100 characters of text, those with an even number are fine, which is why
    // the first line after the total reads "1 waiting".
    for (int i = 0; i < 20; ++i)
        many.append({QStringLiteral("user%1@pop%1.example.org").arg(i), 1, true,
                     i % 2 ? QString(100, QLatin1Char('x')) : QString()});
    const QString built = MailboxesHint::build(many, NotifyIconData::MaxLongTip);
    QVERIFY(built.size() <= NotifyIconData::MaxLongTip);
    const QStringList lines = built.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("There are [ 20 ] mails waiting for you"));
    QCOMPARE(lines.at(1), QStringLiteral("user0@pop0.example.org: 1 waiting"));
    QVERIFY(lines.last().startsWith(QLatin1String("and ")));
    // Two of the lines are no mailbox: the total and this last one. With 8 lines in all, 6
    // mailboxes are shown and the text must say "and 14 more".
    QCOMPARE(lines.last(), QStringLiteral("and %1 more").arg(20 - (lines.size() - 2)));
    // The room limits the whole text and MaxLine each line of it, so both are checked.
    for (const QString& line : lines)
        QVERIFY(line.size() <= MailboxesHint::MaxLine);
}

// The mailbox's line goes between the announcement and the mail's own header lines. The box
// separates lines with CRLF, unlike the tooltip with its bare line feeds.
void TestMailboxesTexts::boxNamesTheMailbox()
{
    const QString header = QStringLiteral("From: Zed <zed@example.org>\r\nSubject: Hello\r\n");
    QCOMPARE(PopUpText::Build(QStringLiteral("There is [ 1 ] mail waiting for you"), header,
                              QStringLiteral("ann@pop.example.org")),
             QStringLiteral("There is [ 1 ] mail waiting for you\r\n\r\nA new mail has arrived...\r\n"
                            "To: ann@pop.example.org\r\nFrom: Zed <zed@example.org>\r\nSubject: Hello\r\n"));
    // One mailbox: no line for it.
    QVERIFY(!PopUpText::Build(QStringLiteral("x"), header).contains(QLatin1String("To:")));
}

// The layout depends on the number of mails. A single one has its sender in the summary and its
// mailbox on a line of its own in the body; with two, each mail keeps to one line, with the
// mailbox in brackets. The name "Work" shows that the text is used as given and need not be an
// address.
void TestMailboxesTexts::noticeNamesTheMailbox()
{
    const Notice one = NewMailNotice::Build({{"Zed", "Hello", "ann@pop.example.org"}}, false);
    QCOMPARE(one.summary, QStringLiteral("New mail from Zed"));
    QCOMPARE(one.body, QStringLiteral("Hello\nTo: ann@pop.example.org"));
    const Notice two =
        NewMailNotice::Build({{"Zed", "Hello", "ann@pop.example.org"}, {"Amy", "Hi", "Work"}}, false);
    QCOMPARE(two.body, QStringLiteral("Zed: Hello (To: ann@pop.example.org)\nAmy: Hi (To: Work)"));
    const Notice alone = NewMailNotice::Build({{"Zed", "Hello"}}, false);
    QCOMPARE(alone.body, QStringLiteral("Hello"));
}

// Building texts needs no window system, so the test runs with a QCoreApplication. A case that
// creates a widget would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestMailboxesTexts)
#include "tst_mailboxestexts.moc"

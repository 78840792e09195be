// The pop-up pass: one connection per new mail, the summary row, the taken
// header lines, the beep and the box with its length rule.
#include "appfixture.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "app/startup.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QtTest/QtTest>
#include <functional>
#include <utility>

// Drives the whole program against a scripted mail server and recorded dialogs, tray and beeper,
// then compares what a user would see with exact expected text. Each test builds its own
// AppFixture, sets the options, and only then logs in, because the login itself already runs a
// pass over the waiting mails. Tests about a later mail clear the recorded boxes after that login
// and start a check by calling the timer's handler directly. Texts are compared whole, so wording,
// line ends and leading blanks all count.
class TestPopUps : public QObject
{
    Q_OBJECT

private slots:
    // Expects the fourth mail's box, row and beep, the icon taken out while the box is up, and the
    // exact commands sent.
    void mailFourOfFour();
    void headerCapture_data();
    void headerCapture();
    void longTextIsShortened_data();
    void longTextIsShortened();
    void encodedHeadersShowDecoded();
    void beepWithoutPopUps();
    void mailArrivingDuringThePass();
    void mailRemovedDuringThePass();

private:
    static QStringList row(const AppFixture& f, int index);
    // Logs in to two mails, popped up without asking; the mailbox changes
    // once, while the pass shows the first mail's box.
    static bool loginChangingAtFirstBox(AppFixture& f, const std::function<void()>& change);
};

namespace {
// Part of the length sums below as well as expected text: this is 35 characters and the next 31,
// line ends included.
const QString CountOfOne = QStringLiteral("There is [ 1 ] mail waiting for you");
const QString Announcement = QStringLiteral("\r\n\r\nA new mail has arrived...\r\n");
} // namespace

QStringList TestPopUps::row(const AppFixture& f, int index)
{
    // An index without a row gives an empty list, so a missing row shows up as a failed comparison
    // instead of a read past the table. Callers that take one cell use value(), which then gives
    // an empty string.
    if (index < 0 || index >= f.summary().RowCount())
        return {};
    return {f.summary().cellText(index, 0), f.summary().cellText(index, 1), f.summary().cellText(index, 2)};
}

bool TestPopUps::loginChangingAtFirstBox(AppFixture& f, const std::function<void()>& change)
{
    f.create();
    f.form1().ask->setChecked(false);
    // The flag lives inside the handler, hence mutable. It is set before the change runs, so later
    // boxes leave the mailbox alone.
    f.dialogs.onShow = [change, changed = false](const QString&) mutable {
        if (!std::exchange(changed, true))
            change();
    };
    return f.loginToMailbox(AppFixture::mails(2));
}

void TestPopUps::mailFourOfFour()
{
    AppFixture f;
    f.create();
    // With the question on, the login would ask before popping up several mails; here its three
    // boxes must simply come and be cleared.
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    f.dialogs.messages.clear();
    bool iconOutDuringBox = false;
    // Set after the login, so only the fourth mail's box is observed.
    f.dialogs.onShow = [&](const QString&) { iconOutDuringBox = !f.area.shown; };

    f.server.addMessage(AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello")));
    // Connections are numbered from 0, so this count is also the number of the next one: the check
    // gets it, and the mail's own connection gets the one after.
    const int before = f.server.connectionCount();
    f.start().Timer1Timer();

    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("There are [ 4 ] mails waiting for you") + Announcement +
                         QStringLiteral("From: Ann\r\nSubject: Hello\r\n")});
    QCOMPARE(row(f, 3), (QStringList{QStringLiteral("4"), QStringLiteral(" Ann"), QStringLiteral(" Hello")}));
    QVERIFY(iconOutDuringBox);
    QVERIFY(f.area.shown);
    // Three beeps from the login and one from this check; the beeper is not reset in between.
    QCOMPARE(f.beeper.beeps, 4);
    // The check, then a fresh connection for the mail.
    QCOMPARE(f.server.connectionCount(), before + 2);
    QCOMPARE(f.server.received(before + 1),
             (QList<QByteArray>{"CAPA\r\n", "USER ann\r\n", "PASS secret\r\n", "STAT\r\n", "LIST 4\r\n",
                                "TOP 4 0\r\n", "QUIT\r\n"}));
}

void TestPopUps::headerCapture_data()
{
    QTest::addColumn<QList<QByteArray>>("header");
    QTest::addColumn<QString>("boxLines");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");

    // The box lists the taken lines in the order they came, not sender first, and leaves out other
    // headers. The row keeps what follows the colon, blank included.
    QTest::newRow("subject first") << QList<QByteArray>{"Subject: Hi", "X-Mailer: x", "From: Bob"}
                                   << "Subject: Hi\r\nFrom: Bob\r\n"
                                   << " Bob"
                                   << " Hi";
    QTest::newRow("no subject") << QList<QByteArray>{"Date: today", "From: Bob"} << "From: Bob\r\n"
                                << " Bob"
                                << "";
    // Header names are matched with their capitals, so neither line is taken and the box ends
    // after the announcement.
    QTest::newRow("small letters") << QList<QByteArray>{"from: Bob", "SUBJECT: Hi"} << ""
                                   << ""
                                   << "";
    // Taking stops after two lines, whichever they are: the second sender fills the second place
    // and overwrites the first in the row, and the subject is never reached.
    QTest::newRow("two senders") << QList<QByteArray>{"From: One", "From: Two", "Subject: Lost"}
                                 << "From: One\r\nFrom: Two\r\n"
                                 << " Two"
                                 << "";
    // Without a blank after the colon the sender's cell has none either, which shows that the
    // blank in the other rows comes from the mail.
    QTest::newRow("folded line") << QList<QByteArray>{"Subject: first", " part two", "From:Bob"}
                                 << "Subject: first part two\r\nFrom:Bob\r\n"
                                 << "Bob"
                                 << " first part two";
    // The blank between two neighbouring encoded words is dropped in decoding, so the one before
    // "und" comes from the underscore.
    QTest::newRow("encoded words across a fold")
        << QList<QByteArray>{"Subject: =?UTF-8?B?w4RwZmVs?=", " =?UTF-8?Q?_und_Birnen?=", "From: Bob"}
        << "Subject: Äpfel und Birnen\r\nFrom: Bob\r\n"
        << " Bob"
        << " Äpfel und Birnen";
    // Each such character becomes one replacement character, also the last, which takes four bytes
    // in UTF-8 and two units in a QString.
    QTest::newRow("invisible characters shown")
        << QList<QByteArray>{"From: =?UTF-8?Q?=E2=80=8Fbank?=",
                             "Subject: =?UTF-8?Q?pay=E2=80=8Bpal=F3=A0=80=81?="}
        << "From: \uFFFDbank\r\nSubject: pay\uFFFDpal\uFFFD\r\n"
        << " \uFFFDbank"
        << " pay\uFFFDpal\uFFFD";
    QTest::newRow("sender folded with a tab")
        << QList<QByteArray>{"From: Ann", "\t<ann@example.org>", "Subject: Hi"}
        << "From: Ann <ann@example.org>\r\nSubject: Hi\r\n"
        << " Ann <ann@example.org>"
        << " Hi";
}

void TestPopUps::headerCapture()
{
    QFETCH(QList<QByteArray>, header);
    QFETCH(QString, boxLines);
    QFETCH(QString, from);
    QFETCH(QString, subject);

    AppFixture f;
    f.create();
    // The mail before it had both lines: nothing of them is carried over.
    QVERIFY(f.loginToMailbox({AppFixture::mail(QStringLiteral("Earlier"), QStringLiteral("Earlier"))}));
    f.dialogs.messages.clear();
    f.server.addMessage(AppFixture::mail(header));
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("There are [ 2 ] mails waiting for you") + Announcement + boxLines});
    // The list number is the mail's place in the mailbox, 2 here, as the earlier mail is still
    // there.
    QCOMPARE(row(f, 1), (QStringList{QStringLiteral("2"), from, subject}));
}

void TestPopUps::longTextIsShortened_data()
{
    QTest::addColumn<int>("subjectLength");
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<bool>("folded"); // sent as lines folded at each blank
    // What surrounds the subject: 35 + 31 + 11 = 77. The subjects are therefore 176, 177 and 223
    // characters long, for 253, 254 and 300 in all.
    const int fixed = int(CountOfOne.size() + Announcement.size() + QStringLiteral("Subject: \r\n").size());
    QTest::newRow("253 in all") << 253 - fixed << false << false;
    QTest::newRow("254 in all") << 254 - fixed << true << false;
    QTest::newRow("300 in all") << 300 - fixed << true << false;
    QTest::newRow("253 in all, folded") << 253 - fixed << false << true;
    QTest::newRow("254 in all, folded") << 254 - fixed << true << true;
    QTest::newRow("300 in all, folded") << 300 - fixed << true << true;
}

void TestPopUps::longTextIsShortened()
{
    QFETCH(int, subjectLength);
    QFETCH(bool, shortened);
    QFETCH(bool, folded);
    AppFixture f;
    f.create();
    QByteArray subject(subjectLength, 'x');
    // Blanks go to positions 9, 19, 29 and so on, leaving runs of nine letters between them.
    for (qsizetype i = 9; folded && i < subject.size(); i += 10)
        subject[i] = ' ';
    // A fold is made only where an x follows the blank, so a blank at the end would stay unfolded.
    QVERIFY(!subject.endsWith(' '));
    // Folding puts a line break before a blank; the blank stays.
    const QList<QByteArray> header = folded
                                         ? QByteArray("Subject: " + subject).replace(" x", "\n x").split('\n')
                                         : QList<QByteArray>{"Subject: " + subject};
    QVERIFY(header.size() > (folded ? 10 : 0));
    QVERIFY(f.loginToMailbox({AppFixture::mail(header)}));
    // The same text is expected folded or not, since unfolding removes only the line breaks.
    const QString whole = CountOfOne + Announcement + QStringLiteral("Subject: ") +
                          QString::fromLatin1(subject) + QStringLiteral("\r\n");
    QCOMPARE(f.dialogs.messages.size(), 1);
    const QString shown = f.dialogs.messages.first();
    if (shortened) {
        QCOMPARE(shown.size(), 255);
        // 251 characters and four dots make 255. At 254, the shortest text that is cut, the last
        // three characters give way to the dots.
        QCOMPARE(shown, whole.left(251) + QStringLiteral("...."));
    } else {
        QCOMPARE(shown, whole);
    }
}

void TestPopUps::encodedHeadersShowDecoded()
{
    AppFixture f;
    f.create();
    // A sender in an encoded word, a subject with a bell in it, and a subject
    // whose cut falls on a character outside the basic plane.
    const QString beforeSubject = QStringLiteral("There are [ 2 ] mails waiting for you") + Announcement +
                                  QStringLiteral("From: Äpfel <a@example.org>\r\nSubject: ");
    // The text before the subject is 106 characters, so 144 letters of fill bring it to 250.
    const QByteArray fill(250 - int(beforeSubject.size()), 'y'); // the emoji is the 251st character
    QVERIFY(f.loginToMailbox(
        {AppFixture::mail(
             {"From: =?UTF-8?B?w4RwZmVs?= <a@example.org>", "Subject: =?ISO-8859-1?Q?ring=07_the_bell?="}),
         AppFixture::mail({"From: =?UTF-8?B?w4RwZmVs?= <a@example.org>",
                           "Subject: " + fill + "=?UTF-8?B?8J+YgA==?=" + QByteArray(40, 'z')})}));
    QCOMPARE(row(f, 0).value(1), QStringLiteral(" Äpfel <a@example.org>"));
    QCOMPARE(f.dialogs.messages.size(), 2);
    const QString first = f.dialogs.messages.at(0);
    QVERIFY2(first.contains(QStringLiteral("From: Äpfel <a@example.org>\r\n")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("Subject: ring")) && first.contains(QStringLiteral("the bell")),
             qPrintable(first));
    QVERIFY(!first.contains(QChar(7)));

    // 251 characters, the last of them the whole emoji, then the dots.
    const QString second = f.dialogs.messages.at(1);
    QVERIFY(second.endsWith(QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("....")));
    // Counted in code points: the emoji takes two units in a QString, so size() would give 256.
    QCOMPARE(second.toUcs4().size(), 255);
}

void TestPopUps::beepWithoutPopUps()
{
    AppFixture f;
    f.create();
    // Without pop-ups there is no question either, so the login needs no answer prepared; beeps,
    // rows and the tooltip still come.
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    QCOMPARE(f.beeper.beeps, 2);
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.dialogs.questions.isEmpty());
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("There are [ 2 ] mails waiting for you"));
}

void TestPopUps::mailArrivingDuringThePass()
{
    AppFixture f;
    QVERIFY(loginChangingAtFirstBox(
        f, [&] { f.server.addMessage(AppFixture::mail(QStringLiteral("Late"), QStringLiteral("Third"))); }));
    QCOMPARE(f.dialogs.messages.size(), 3);
    // The second box already counts the late mail, because each mail's connection asks for the
    // count again. The pass goes on to the new count instead of stopping at the two mails it began
    // with.
    QVERIFY(f.dialogs.messages.at(1).startsWith(QStringLiteral("There are [ 3 ] mails waiting for you")));
    QCOMPARE(row(f, 2).value(1), QStringLiteral(" Late"));
    // One past the last mail shown: three were handled, so a fourth would be next.
    QCOMPARE(f.start().watch().NextToPop(), 4);
}

void TestPopUps::mailRemovedDuringThePass()
{
    AppFixture f;
    // The mailbox shrinks to one mail while the first box is up, so the pass finds no second mail
    // when it comes to it.
    QVERIFY(loginChangingAtFirstBox(f, [&] { f.server.setMessages(AppFixture::mails(1)); }));
    // No row, box or beep for the mail that went.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.summary().RowCount(), 1);
    QCOMPARE(f.beeper.beeps, 1);
    QCOMPARE(f.start().watch().MailCount(), 1);
    // The place must not move on for the mail that went: a later second mail would otherwise be
    // passed over.
    QCOMPARE(f.start().watch().NextToPop(), 2);

    // The next check finds nothing new.
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.summary().RowCount(), 1);
}

QTEST_MAIN(TestPopUps)
#include "tst_popups.moc"

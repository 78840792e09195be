// The program against a real Dovecot: its refusal of a wrong password, and
// the watch from login to the next mail, with encoded header words.
#include "appfixture.h"
#include "dovecotfixture.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

// Runs the program against one Dovecot server that all the tests share, while each test builds an
// AppFixture of its own. prepare() points the login window at that server and lengthens the waits;
// the tests then log in, trigger checks by calling the window's handlers, and read the outcome
// from the recorded boxes, the summary and the tray's tooltip. Mail stays on the server from one
// test to the next, so the test that deletes mail uses the mailbox of bea, and the others that of
// ann.
class TestAppDovecot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongPasswordIsALoginFailure();
    void watchFromLoginToTheNextMail();
    void mailDeletedByAnotherProgram();

private:
    // Dovecot answers a refused login after about two seconds: waits of
    // 100 ms ticks, 50 of them.
    void prepare(AppFixture& f, const QString& password);
    DovecotFixture m_dovecot;
};

void TestAppDovecot::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann"), QStringLiteral("secret"));
    m_dovecot.addUser(QStringLiteral("bea"), QStringLiteral("secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
}

void TestAppDovecot::prepare(AppFixture& f, const QString& password)
{
    // create() comes first, as it builds the windows and sets the short waits replaced here: 30
    // ticks of 10 ms are 300 ms, too little for a refusal that takes two seconds, while 50 ticks
    // of 100 ms give 5 seconds.
    f.create();
    f.start().Wait1->setInterval(100);
    f.start().watch().client().setTimeOut(50);
    // The server offers STLS with a certificate from the fixture's own CA.
    f.start().watch().client().setCaFile(m_dovecot.caFile());
    f.start().userid->setText(QStringLiteral("ann"));
    f.start().password->setText(password);
    f.start().Addressc->setEditText(QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()));
}

void TestAppDovecot::wrongPasswordIsALoginFailure()
{
    AppFixture f;
    prepare(f, QStringLiteral("wrong"));
    // The focus check below needs an active window; the other tests log in without showing it.
    QVERIFY(f.show());
    TStart& start = f.start();
    f.pressOk();
    // Its "[AUTH]" code (the server lists RESP-CODES) is a refused password.
    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Authorisation failed for user : ann")});
    QVERIFY(start.ok->isEnabled());
    QVERIFY(start.password->hasFocus());
    QVERIFY(!start.LoggedIn());
    // A refused login must leave no account name in the settings file.
    QVERIFY(!f.settingsText().contains(QStringLiteral("MailAccountName")));

    // Only the password is typed anew: the user and the address stay in the window, which must
    // allow a second try.
    start.password->setText(QStringLiteral("secret"));
    f.pressOk();
    QVERIFY(start.LoggedIn());
    QVERIFY(f.app().IsMinimized());
    QVERIFY(f.area.shown);
}

void TestAppDovecot::watchFromLoginToTheNextMail()
{
    // The second mail has its sender as base64 in UTF-8 and its subject as Q encoding in
    // ISO-8859-1, so both encodings and two character sets have to be decoded for the texts
    // expected below.
    const QList<QByteArray> senders{"Ann Example <ann@example.org>", "=?UTF-8?B?w4RwZmVs?= <a@example.org>",
                                    "Bob <bob@example.org>"};
    const QList<QByteArray> subjects{"Hello", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "Lunch"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(!m_dovecot
                     .addMail(QStringLiteral("ann"),
                              AppFixture::mail({"From: " + senders.at(i), "Subject: " + subjects.at(i)}))
                     .isEmpty());

    AppFixture f;
    prepare(f, QStringLiteral("secret"));
    TStart& start = f.start();
    start.FormActivate();
    start.WMLoginRequest();
    QVERIFY(start.LoggedIn());

    QCOMPARE(f.dialogs.questions.size(), 1);
    // Mails already waiting at the login are announced too, each in a box of its own.
    QCOMPARE(f.dialogs.messages.size(), 3);
    QVERIFY2(f.dialogs.messages.at(0).contains(QStringLiteral("From: Ann Example <ann@example.org>\r\n"
                                                              "Subject: Hello\r\n")),
             qPrintable(f.dialogs.messages.at(0)));
    QVERIFY2(f.dialogs.messages.at(1).contains(
                 QStringLiteral("From: Äpfel <a@example.org>\r\nSubject: Grüße\r\n")),
             qPrintable(f.dialogs.messages.at(1)));
    QCOMPARE(f.summary().RowCount(), 3);
    // The sender and subject cells begin with a space, which the expected texts include.
    QCOMPARE(f.summary().cellText(1, 1), QStringLiteral(" Äpfel <a@example.org>"));
    QCOMPARE(f.summary().cellText(1, 2), QStringLiteral(" Grüße"));
    QCOMPARE(f.area.shownTip, QStringLiteral("There are [ 3 ] mails waiting for you"));

    // A fourth arrives: one more announcement at the next check, and none
    // at the check after it.
    QVERIFY(!m_dovecot
                 .addMail(QStringLiteral("ann"), AppFixture::mail(QStringLiteral("Carol <carol@example.org>"),
                                                                  QStringLiteral("=?UTF-8?Q?Caf=C3=A9?=")))
                 .isEmpty());
    // Emptied so that the count below covers the next check alone.
    f.dialogs.messages.clear();
    // Calling the timer's handler runs the check now, without waiting for the interval.
    start.Timer1Timer();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("Subject: Café\r\n")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.summary().RowCount(), 4);
    start.Timer1Timer();
    // The list was not emptied in between, so a size still at 1 means that the second check added
    // no box.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QCOMPARE(f.area.shownTip, QStringLiteral("There are [ 4 ] mails waiting for you"));
    // The connection is closed after a check, not held until the next one.
    QCOMPARE(start.watch().client().ProtocolState(), pop3Disconnected);
}

void TestAppDovecot::mailDeletedByAnotherProgram()
{
    QVERIFY2(m_dovecot.addMails(QStringLiteral("bea"), AppFixture::mails(4)),
             qPrintable(m_dovecot.errorString()));
    AppFixture f;
    prepare(f, QStringLiteral("secret"));
    f.start().userid->setText(QStringLiteral("bea"));
    // Set before the login, whose first check already announces the four mails.
    f.form1().ask->setChecked(false);
    f.start().FormActivate();
    f.start().WMLoginRequest();
    QVERIFY(f.start().LoggedIn());
    QCOMPARE(f.dialogs.messages.size(), 4);
    // The steps below rely on this: with one mail deleted and one arrived the count stays at 4, so
    // comparing counts would show nothing new.
    QVERIFY(f.start().watch().checkedByIds());

    // Another program deletes mails with a session of its own.
    TWait wait;
    // Declared before the client that gets its address, so that it is destroyed after it.
    wait.setInterval(100);
    TPop3Client other;
    other.setWait(&wait);
    other.setTimeOut(50);
    other.setHost(QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()));
    other.setCaFile(m_dovecot.caFile());
    other.setUserName(QStringLiteral("bea"));
    other.setPassWord(QStringLiteral("secret"));
    // POP3 only marks mails at DELE and removes them at a successful QUIT, so the result of Quit()
    // decides. Numbers stay fixed within a session, so all those in one list refer to the mailbox
    // as it was when the session began.
    auto deleteByOther = [&](const QList<int>& numbers) {
        for (int number : numbers) {
            other.setMsgNum(number);
            if (!other.Dele())
                return false;
        }
        return other.Quit();
    };

    // One deleted and one arrived between two checks: one box, for the new mail.
    QVERIFY(deleteByOther({2}));
    QVERIFY(!m_dovecot
                 .addMail(QStringLiteral("bea"),
                          AppFixture::mail(QStringLiteral("Urgent"), QStringLiteral("Now")))
                 .isEmpty());
    f.dialogs.messages.clear();
    f.start().CheckNow1Click();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("From: Urgent\r\nSubject: Now\r\n")),
             qPrintable(f.dialogs.messages.first()));
    // Joins number and subject, "1" and " Subject 1" giving "1 Subject 1". With the second mail
    // gone the later ones move up, so Subject 3 is now number 2 and the new mail number 4.
    QStringList rows;
    for (int i = 0; i < f.summary().RowCount(); ++i)
        rows << f.summary().cellText(i, 0) + f.summary().cellText(i, 2);
    QCOMPARE(rows, (QStringList{"1 Subject 1", "2 Subject 3", "3 Subject 4", "4 Now"}));

    // Two more deleted: nothing is announced again, and their rows go.
    QVERIFY(deleteByOther({1, 3}));
    f.dialogs.messages.clear();
    f.start().CheckNow1Click();
    // A check asked for by hand answers with a box even when nothing is new, unlike the timer's
    // check in the test before.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(QStringLiteral("No new mails for : bea...")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.summary().RowCount(), 2);
    QCOMPARE(f.summary().cellText(0, 2), QStringLiteral(" Subject 3"));
    QCOMPARE(f.summary().cellText(1, 0), QStringLiteral("2"));
    // Four mails and one more, less the three deleted by the other client, make 2: the program
    // itself has removed none.
    QCOMPARE(m_dovecot.mailCount(QStringLiteral("bea")), 2);
}

QTEST_MAIN(TestAppDovecot)
#include "tst_appdovecot.moc"

// How many sessions a timer check and Check Now open for one new mail: a
// pass that shows no box reads the mail in the check's own session; a mail
// shown in a box is read in a session of its own right before its box.

#include "appfixture.h"

#include "app/start.h"
#include "settings/form1.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QtTest/QTest>

class TestCheckSessions : public QObject
{
    Q_OBJECT
private slots:
    void oneNewMail_data();
    void oneNewMail();
};

void TestCheckSessions::oneNewMail_data()
{
    QTest::addColumn<bool>("popUps");
    QTest::addColumn<bool>("checkNow");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<int>("boxes");
    QTest::newRow("timer, no pop-ups") << false << false << 1 << 0;
    QTest::newRow("timer, pop-ups") << true << false << 2 << 1;
    // Check Now shows boxes even with pop-ups off.
    QTest::newRow("Check Now, no pop-ups") << false << true << 2 << 1;
}

void TestCheckSessions::oneNewMail()
{
    QFETCH(bool, popUps);
    QFETCH(bool, checkNow);
    QFETCH(int, sessions);
    QFETCH(int, boxes);
    AppFixture f;
    f.create();
    f.form1().PopUpChkBox->setChecked(popUps);
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    f.dialogs.messages.clear();
    TStart& start = f.start();
    f.server.setMessages(AppFixture::mails(3));
    const int before = f.server.connectionCount();
    if (checkNow)
        start.CheckNow1Click();
    else
        start.Timer1Timer();
    QCOMPARE(f.server.connectionCount(), before + sessions);
    QCOMPARE(f.dialogs.messages.size(), boxes);
    QCOMPARE(start.watch().MailCount(), 3);
    QVERIFY(f.server.errors().isEmpty());
}

QTEST_MAIN(TestCheckSessions)
#include "tst_checksessions.moc"

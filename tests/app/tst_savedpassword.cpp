// The saved password met by the program's real start-up: one that cannot be
// read starts no login by itself, a failed check never decides what is
// saved, and the process that holds it cannot be dumped.
#include "appfixture.h"

#include "app/start.h"
#include "app/startup.h"
#include "settings/form1.h"
#include "settings/settings.h"
#include "settingstestenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>

#include <sys/prctl.h>

namespace {

// A store as a run with "Save my password" left it, for ann at address;
// dimensions is the whole "Dimensions" line.
QByteArray savedPasswordSettings(const QString& address, const QByteArray& dimensions)
{
    return "[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"
           "\"LastIP\"=\"" +
           address.toUtf8() +
           "\"\n"
           "\"MailAccountName\"=\"ann\"\n"
           "\"SavePass\"=\"True\"\n" +
           dimensions + "\n";
}

} // namespace

class TestSavedPassword : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<SettingsTestEnv>(); }
    void cleanup() { m_env.reset(); }
    void unreadablePasswordWaitsForTyping_data();
    void unreadablePasswordWaitsForTyping();
    void failedCheckKeepsTheLoginPassword();
    void startUpKeepsThePasswordOutOfCoreDumps();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
};

void TestSavedPassword::unreadablePasswordWaitsForTyping_data()
{
    QTest::addColumn<QByteArray>("dimensions");
    QTest::newRow("sealed with a key this user has not")
        << QByteArray("\"Dimensions\"=\"S1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"");
    QTest::newRow("old digits cut short") << QByteArray("\"Dimensions\"=\"04097098\"");
    QTest::newRow("not a text value") << QByteArray("\"Dimensions\"=04097");
}

void TestSavedPassword::unreadablePasswordWaitsForTyping()
{
    QFETCH(QByteArray, dimensions);
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("abcd"));
    f.create(savedPasswordSettings(f.server.address(), dimensions));
    TStart& start = f.start();
    QVERIFY(f.form1().SavePassWd->isChecked());
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().contains(QStringLiteral("password")),
             qPrintable(f.dialogs.messages.first()));

    QVERIFY(f.show());
    // Whatever an automatic login would have posted has been delivered.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f.server.connectionCount(), 0);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(start.CoverPnl->isHidden());
    QVERIFY(start.ok->isEnabled());
    QCOMPARE(start.password->text(), QString());
    QTRY_VERIFY(start.password->hasFocus());
    QCOMPARE(start.userid->text(), QStringLiteral("ann"));

    // Typed, it logs in as usual.
    QTest::keyClicks(start.password, QStringLiteral("abcd"));
    QTest::keyClick(start.password, Qt::Key_Return);
    QTRY_VERIFY(start.LoggedIn());
    QCOMPARE(f.server.received(0).value(2), QByteArray("PASS abcd\r\n"));
}

void TestSavedPassword::failedCheckKeepsTheLoginPassword()
{
    QByteArray stored;
    {
        AppFixture f;
        f.create();
        QVERIFY(f.show());
        QVERIFY(f.loginToMailbox());
        // The next check is refused in words that empty the password field.
        f.server.addScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: "
                                          "-ERR Sorry, user unknown, or access "
                                          "denied\nC: QUIT\nS: +OK bye\n"));
        f.start().CheckNow1Click();
        QTRY_VERIFY(f.server.scriptsDone());

        f.form1().SavePassWd->setChecked(true);
        QTest::mouseClick(f.form1().OKBtn, Qt::LeftButton);
        stored = f.settingsText().toUtf8();
        QVERIFY(!stored.contains("secret"));
    }
    // The next start has the password the server took, not an empty one.
    AppFixture next;
    next.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    next.create(stored);
    QVERIFY(next.dialogs.messages.isEmpty());
    QCOMPARE(next.start().password->text(), QStringLiteral("secret"));
}

void TestSavedPassword::startUpKeepsThePasswordOutOfCoreDumps()
{
    QVERIFY(::prctl(PR_SET_DUMPABLE, 1) == 0);
    QCOMPARE(::prctl(PR_GET_DUMPABLE), 1);
    AppFixture f;
    f.create();
    QCOMPARE(::prctl(PR_GET_DUMPABLE), 0);
}

QTEST_MAIN(TestSavedPassword)
#include "tst_savedpassword.moc"

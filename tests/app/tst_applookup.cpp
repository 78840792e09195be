// The login window with no server address and a mail address as the user
// id: it looks the server up, in a network of the test's own (its DNS server
// on 127.0.0.1 port 53), shows what it tries and what it found, fills in the
// address and logs in to the real Dovecot found; a failure says what was
// tried, Cancel stops the lookup, and a found server whose certificate no
// authority vouches for is refused without a trust question. The Mailboxes
// page's Add window looks the server up in the same way before its login.
#include "appfixture.h"
#include "dovecotfixture.h"
#include "privatenetwork.h"
#include "scriptedpop3server.h"
#include "settingstestenv.h"
#include "testdnsserver.h"

#include "app/serverlookupwait.h"
#include "app/start.h"
#include "app/startup.h"
#include "lookup/serverlookup.h"
#include "platform/application.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxwindow.h"
#include "settings/settings.h"
#include "watch/mailboxwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

class TestAppLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void foundServerTakesTheLogin();
    void nothingFoundSaysWhatWasTried();
    void cancelStopsTheLookup();
    void foundServerWithAnOwnCertificateIsRefused();
    void typedAddressIsNotLookedUp();
    void addWindowLooksTheServerUp();

private:
    // The window with its fields typed; the lookup trusts Dovecot's authority.
    void prepare(AppFixture& f, const QString& user, const QString& password);
    DovecotFixture m_dovecot;
    TestDnsServer m_dns;
    QTemporaryDir m_dir;
    ScriptedPop3Server m_ownCertificate;
};

void TestAppLookup::initTestCase()
{
    m_dovecot.addUser(QStringLiteral("ann@dove.test"), QStringLiteral("secret"));
    POSTLARK_START_DOVECOT(m_dovecot);
    QVERIFY(m_dns.listen());
    // Dovecot's certificate names localhost.
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.dove.test"), 0, 1, m_dovecot.tlsPort(),
                 QStringLiteral("localhost"));
    m_dns.setDelay(QStringLiteral("_pop3s._tcp.slow.test"), 60000);
    m_dns.setDelay(QStringLiteral("_pop3._tcp.slow.test"), 60000);
    m_dns.setDelay(QStringLiteral("slow.test"), 60000);

    QVERIFY(m_dir.isValid());
    QVERIFY(ScriptedPop3Server::createTestCertificate(m_dir.path()));
    m_ownCertificate.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    QVERIFY(m_ownCertificate.listenTls(m_dir.filePath(QStringLiteral("cert.pem")),
                                       m_dir.filePath(QStringLiteral("key.pem"))));
    m_dns.addSrv(QStringLiteral("_pop3s._tcp.own.test"), 0, 1, m_ownCertificate.port(),
                 QStringLiteral("localhost"));
}

void TestAppLookup::prepare(AppFixture& f, const QString& user, const QString& password)
{
    f.create();
    f.start().Wait1->setInterval(100);
    f.start().watch().client().setTimeOut(50);
    f.start().watch().client().setCaFile(m_dovecot.caFile());
    QVERIFY(f.start().serverLookup().lookup().setCaFile(m_dovecot.caFile()));
    f.start().serverLookup().lookup().setLimits({1500, 6000});
    f.start().userid->setText(user);
    f.start().password->setText(password);
    f.start().Addressc->setEditText(QString());
}

void TestAppLookup::foundServerTakesTheLogin()
{
    AppFixture f;
    prepare(f, QStringLiteral("ann@dove.test"), QStringLiteral("secret"));
    QVERIFY(f.show());
    TStart& start = f.start();
    QStringList shown;
    // What the cover shows once each step has been announced.
    connect(&start.serverLookup().lookup(), &ServerLookup::progress, this, [&start, &shown] {
        QTimer::singleShot(0, &start, [&start, &shown] {
            if (start.CoverPnl->isVisible())
                shown << start.CoverPnl->text();
        });
    });
    QString found;
    connect(&start.serverLookup().lookup(), &ServerLookup::finished, this, [&start, &found] {
        // What the cover shows once the lookup has ended: the finding.
        QTimer::singleShot(0, &start, [&start, &found] {
            found = start.CoverPnl->isVisible() ? start.CoverPnl->text() : QString();
        });
    });

    f.pressOk();

    const QString address = QStringLiteral("pop3s://localhost:%1").arg(m_dovecot.tlsPort());
    QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('\n'))));
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(QStringLiteral("Looking up dove.test: DNS...")), qPrintable(shown.join('|')));
    QCOMPARE(found, QStringLiteral("Found: %1 (by DNS)").arg(address));
    QCOMPARE(start.Addressc->currentText(), address);
    QVERIFY(f.dialogs.messages.isEmpty()); // encrypted, so no word about the clear
    QVERIFY(f.dialogs.questions.isEmpty());
    // Kept like a typed address.
    const QString stored = f.settingsText();
    QVERIFY2(stored.contains(QStringLiteral("\"LastIP\"=\"%1\"").arg(address)), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("\"IPAddress0\"=\"%1\"").arg(address)), qPrintable(stored));
}

void TestAppLookup::nothingFoundSaysWhatWasTried()
{
    AppFixture f;
    prepare(f, QStringLiteral("ann@nowhere.test"), QStringLiteral("secret"));
    QVERIFY(f.show());
    TStart& start = f.start();
    f.pressOk();
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("No POP3 server found for nowhere.test: DNS, autoconfiguration and "
                                        "pop/mail names tried; please type the server address")});
    QVERIFY(!start.LoggedIn());
    QVERIFY(start.ok->isEnabled());
    QVERIFY(!start.CoverPnl->isVisible());
    QVERIFY(start.Addressc->hasFocus());
    QVERIFY(start.Addressc->currentText().isEmpty());
    QCOMPARE(start.watch().client().ProtocolState(), pop3Disconnected);
}

void TestAppLookup::cancelStopsTheLookup()
{
    AppFixture f;
    prepare(f, QStringLiteral("ann@slow.test"), QStringLiteral("secret"));
    QVERIFY(f.show());
    TStart& start = f.start();
    bool coveredWhileLooking = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!start.serverLookup().isRunning())
            return;
        poll.stop();
        coveredWhileLooking = start.CoverPnl->isVisible();
        QTest::mouseClick(start.Cancel, Qt::LeftButton);
    });
    poll.start(20);
    f.pressOk();
    QVERIFY(coveredWhileLooking);
    QVERIFY(!start.serverLookup().isRunning());
    QVERIFY(!f.app().Terminated()); // the lookup stopped, not the program
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!start.LoggedIn());
    QVERIFY(start.ok->isEnabled());
    QVERIFY(!start.CoverPnl->isVisible());
    QCOMPARE(start.CoverPnl->text(), QStringLiteral("Connecting to mail server..."));

    // Cancel outside a lookup still ends the program.
    QTest::mouseClick(start.Cancel, Qt::LeftButton);
    QVERIFY(f.app().Terminated());
}

void TestAppLookup::foundServerWithAnOwnCertificateIsRefused()
{
    AppFixture f;
    prepare(f, QStringLiteral("ann@own.test"), QStringLiteral("secret"));
    QVERIFY(f.show());
    TStart& start = f.start();
    f.pressOk();
    QCOMPARE(
        f.dialogs.messages,
        QStringList{QStringLiteral("No POP3 server found for own.test: DNS, autoconfiguration and pop/mail "
                                   "names tried; please type the server address. Refused, as its certificate "
                                   "does not check against the system's authorities: pop3s://localhost:%1.")
                        .arg(m_ownCertificate.port())});
    QVERIFY(f.dialogs.questions.isEmpty());
    QVERIFY(f.dialogs.riskQuestions.isEmpty());
    QVERIFY(!start.LoggedIn());
    // The password never went there: no connection got past the greeting.
    for (const QByteArray& line : m_ownCertificate.allReceived())
        QVERIFY2(!line.startsWith("USER") && !line.startsWith("PASS"), line.constData());
}

void TestAppLookup::typedAddressIsNotLookedUp()
{
    AppFixture f;
    prepare(f, QStringLiteral("ann@dove.test"), QStringLiteral("secret"));
    f.start().Addressc->setEditText(QStringLiteral("127.0.0.1:%1").arg(m_dovecot.port()));
    QVERIFY(f.show());
    TStart& start = f.start();
    f.pressOk();
    QVERIFY(start.LoggedIn());
    QVERIFY(start.serverLookup().lookup().log().isEmpty());
}

void TestAppLookup::addWindowLooksTheServerUp()
{
    SettingsTestEnv env; // the mailbox's password goes to a key file of the test's own
    AppFixture f;
    prepare(f, QString(), QString());
    ServerLookup& lookup = f.startup->mailboxLookup().lookup();
    QVERIFY(lookup.setCaFile(m_dovecot.caFile()));
    lookup.setLimits({1500, 6000});
    TForm1& form = f.form1();
    form.PageControl1->setCurrentWidget(form.MailboxesTab);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.MailboxesTab->AddBtn, Qt::LeftButton);
    auto* window = form.MailboxesTab->findChild<MailboxWindow*>();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));

    // Nothing found: told as in the login window, and the fields stay as typed.
    QTest::keyClicks(window->UserId, QStringLiteral("ann@nowhere.test"));
    QTest::keyClicks(window->Password, QStringLiteral("secret"));
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("No POP3 server found for nowhere.test: DNS, autoconfiguration and "
                                        "pop/mail names tried; please type the server address")});
    QVERIFY(window->Address->text().isEmpty());
    QCOMPARE(window->Password->text(), QStringLiteral("secret"));
    QVERIFY(!window->Cover->isVisible());
    f.dialogs.messages.clear();

    QStringList shown;
    connect(&lookup, &ServerLookup::progress, this, [window, &shown] {
        QTimer::singleShot(0, window, [window, &shown] {
            if (window->Cover->isVisible())
                shown << window->Cover->text();
        });
    });
    window->UserId->clear();
    QTest::keyClicks(window->UserId, QStringLiteral("ann@dove.test"));
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QTRY_VERIFY2(!form.MailboxesTab->findChild<MailboxWindow*>(),
                 qPrintable(f.dialogs.messages.join(QLatin1Char('\n'))));
    QVERIFY2(shown.contains(QStringLiteral("Looking up dove.test: DNS...")), qPrintable(shown.join('|')));
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(f.dialogs.questions.isEmpty());
    // Logged in to the Dovecot found and kept like a typed address.
    const MailboxList& list = f.startup->settings().mailboxList();
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.entry(1).address, QStringLiteral("pop3s://localhost:%1").arg(m_dovecot.tlsPort()));
    QCOMPARE(list.entry(1).user, QStringLiteral("ann@dove.test"));
    QCOMPARE(f.startup->settings().mailboxPassword(1), QStringLiteral("secret"));
    QVERIFY(!f.start().serverLookup().isRunning());
}

POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(QApplication, TestAppLookup)
#include "tst_applookup.moc"

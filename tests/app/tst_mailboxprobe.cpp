// The Mailboxes page's login in the whole program: a mailbox is kept only after its server took
// the password, and each failure is told in the same boxes, with the same texts and the same
// field to correct, as the login window tells it; a server the lookup found is refused, as
// there, when its certificate does not check, and never offered for trust.
#include "appfixture.h"
#include "loginscripts.h"
#include "settingstestenv.h"

#include "app/mailboxprobe.h"
#include "app/passoptions.h"
#include "app/start.h"
#include "app/startup.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxwindow.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "watch/mailboxwatch.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

using namespace LoginScripts;

// The settings window's Add window, filled in as the user would.
MailboxWindow* addWindow(AppFixture& f, const QString& address, const QString& password)
{
    TForm1& form = f.form1();
    form.PageControl1->setCurrentWidget(form.MailboxesTab);
    form.show();
    // Clicks and keys need a window that is on screen. The function returns null rather than using
    // QVERIFY, which does not work in a function that returns a value; the callers check the
    // result.
    if (!QTest::qWaitForWindowExposed(&form))
        return nullptr;
    QTest::mouseClick(form.MailboxesTab->AddBtn, Qt::LeftButton);
    // The window is a child of the page and exists as soon as the click returns. Looking for it
    // the same way is also how mailboxKeptOnlyAfterTheLogin sees that it has closed.
    auto* window = form.MailboxesTab->findChild<MailboxWindow*>();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    QTest::keyClicks(window->Address, address);
    QTest::keyClicks(window->UserId, QStringLiteral("ann"));
    QTest::keyClicks(window->Password, password);
    return window;
}

// The Add window's field that stands for the login window's field.
QString counterpart(const TStart& start, const QWidget* loginField)
{
    if (loginField == start.userid)
        return QStringLiteral("UserId");
    if (loginField == start.password)
        return QStringLiteral("Password");
    // An editable combo box has a line edit inside it, and either of the two may be reported as
    // the focused widget.
    if (loginField == start.Addressc || loginField == start.Addressc->lineEdit())
        return QStringLiteral("Address");
    // Matches no field, so a login window that leaves the focus elsewhere stops the test.
    return QStringLiteral("none");
}

} // namespace

class TestMailboxProbe : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around every data row, so each row starts with an environment
    // of its own. The AppFixture is local to the test function and is gone before cleanup drops
    // the environment.
    void init() { m_env = std::make_unique<SettingsTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void failureToldAsTheLoginWindowTellsIt_data();
    void failureToldAsTheLoginWindowTellsIt();
    void mailboxKeptOnlyAfterTheLogin();
    void foundServerNeverOfferedForTrust_data();
    void foundServerNeverOfferedForTrust();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
};

// A row has either a script for the scripted server or an address to use in its place. The
// expected text is not listed, because the login window's own answer is the measure for the Add
// window.
void TestMailboxProbe::failureToldAsTheLoginWindowTellsIt_data()
{
    QTest::addColumn<QString>("script");  // each of the two attempts gets it
    QTest::addColumn<QString>("address"); // empty: the scripted server
    QTest::newRow("no user") << script("-ERR No user specified") << QString();
    QTest::newRow("unknown user") << script("-ERR Sorry, user unknown, or access denied") << QString();
    QTest::newRow("password failed") << script("+OK", "-ERR Password failed for ann") << QString();
    QTest::newRow("mailbox in use") << script("+OK", "-ERR [IN-USE] Mailbox is locked", CodedGreeting)
                                    << QString();
    QTest::newRow("no connection") << QString() << AppFixture::closedAddress();
    // Ports end at 65535, so 70000 cannot be connected to and no script is needed.
    QTest::newRow("bad address") << QString() << QStringLiteral("127.0.0.1:70000");
    QTest::newRow("refused in other words")
        << script("+OK", "-ERR [AUTH] Authentication failed.") << QString();
    QTest::newRow("greeting refused")
        << QStringLiteral("S: -ERR busy, come back later\nCLOSE\n") << QString();
    // The refused CAPA lets the client go on to USER, and then no answer comes: this failure is
    // found by the client's time-out, not by a reply.
    QTest::newRow("silent server")
        << QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nSTALL\n")
        << QString();
}

// One running program fails twice against the same target, first in the login window, then in the
// Add window. What the first attempt showed, left in the password field and focused is what the
// second has to match.
void TestMailboxProbe::failureToldAsTheLoginWindowTellsIt()
{
    QFETCH(QString, script);
    QFETCH(QString, address);
    AppFixture f;
    if (!script.isEmpty()) {
        // Queued twice because each attempt makes its own connection and uses up one script.
        f.server.addScript(script);
        f.server.addScript(script);
    }
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    const QString target = address.isEmpty() ? f.server.address() : address;
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("pw"), target);
    QTest::mouseClick(start.ok, Qt::LeftButton);
    f.deliverLoginRequest();
    // A copy, since the list is cleared below and then filled again by the Add window's attempt.
    const QStringList told = f.dialogs.messages;
    QCOMPARE(told.size(), 1);
    // The focus may arrive a little after the box is closed, so it is waited for. Asking hasFocus
    // as well makes sure that the window is active and does not merely remember a field.
    QTRY_VERIFY(start.focusWidget() && start.focusWidget()->hasFocus());
    const QString field = counterpart(start, start.focusWidget());
    QVERIFY(field != QLatin1String("none"));
    f.dialogs.messages.clear();

    MailboxWindow* window = addWindow(f, target, QStringLiteral("pw"));
    QVERIFY(window);
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, told);
    // Compared rather than spelled out: whether a failure keeps the password or empties the field,
    // both windows must do the same.
    QCOMPARE(window->Password->text(), start.password->text());
    QCOMPARE(window->focusWidget()->objectName(), field);
    QVERIFY(window->isVisible());
    // The login window's mailbox is the one counted here. Indexes start at 0 and the names in the
    // settings text at 1, so an added mailbox would be entry 1 and "Mailbox2".
    QCOMPARE(f.startup->settings().mailboxList().count(), 1);
    QVERIFY(!f.settingsText().contains(QStringLiteral("Mailbox2")));
    QVERIFY(f.server.errors().isEmpty());
}

// The good case: one login that the server accepts, after which the window closes and the mailbox
// is in the list and the settings.
void TestMailboxProbe::mailboxKeptOnlyAfterTheLogin()
{
    AppFixture f;
    // The script covers a whole session up to QUIT, so a login left without a proper end would not
    // match it. PASS is matched by a pattern, as the password here has spaces in it.
    f.server.addScript(QString::fromLatin1(Greeting) +
                       QStringLiteral("C: USER ann\nS: +OK\nC: PASS *\nS: +OK in\nC: STAT\nS: +OK 2 300\n"
                                      "C: QUIT\nS: +OK bye\n"));
    f.create();
    QVERIFY(f.show());
    MailboxWindow* window = addWindow(f, f.server.address(), QStringLiteral("pw of ann"));
    QVERIFY(window);
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.form1().MailboxesTab->findChild<MailboxWindow*>());
    QVERIFY(f.dialogs.messages.isEmpty());
    // The login that proved the password is the one connection made; keeping the mailbox has not
    // opened another by now.
    QCOMPARE(f.server.connectionCount(), 1);
    QVERIFY(f.server.errors().isEmpty());
    Settings& settings = f.startup->settings();
    QCOMPARE(settings.mailboxList().count(), 2);
    QCOMPARE(settings.mailboxList().entry(1).address, f.server.address());
    // Read back through the settings it is the password typed, while the check below finds no
    // trace of it in the clear in the stored text.
    QCOMPARE(settings.mailboxPassword(1), QStringLiteral("pw of ann"));
    QVERIFY(!f.settingsText().contains(QStringLiteral("pw of ann")));
}

void TestMailboxProbe::foundServerNeverOfferedForTrust_data()
{
    QTest::addColumn<bool>("found");
    QTest::newRow("typed: the trust question") << false;
    QTest::newRow("found: refused with a box") << true;
}

// Calls the probe directly, without the Add window, because the test itself has to say whether the
// address was typed or found. Both rows meet the same server and certificate and end without a
// login; they differ in whether the user is asked or told.
void TestMailboxProbe::foundServerNeverOfferedForTrust()
{
    QFETCH(bool, found);
    QTemporaryDir dir;
    // The certificate is made for this test, so no authority of the system vouches for it.
    QVERIFY(ScriptedPop3Server::createTestCertificate(dir.path()));
    ScriptedPop3Server ownCertificate;
    ownCertificate.serveMailbox(QStringLiteral("ann"), QStringLiteral("pw"));
    QVERIFY(ownCertificate.listenTls(dir.filePath(QStringLiteral("cert.pem")),
                                     dir.filePath(QStringLiteral("key.pem"))));
    AppFixture f;
    f.create();
    // The probe is given the program's own dialogs and trust store, so what it asks and stores can
    // be read from the fixture afterwards. It is declared after the fixture and so ends before it.
    MailboxProbe probe(f.dialogs, f.startup->settings().serverTrust(), *f.start().passOptions());
    // Set before logIn, so that the connection already runs with the test's short ticks and
    // time-out.
    probe.setSetUp([](TWait& wait, MailboxWatch& watch) {
        wait.setInterval(AppFixture::TickMs);
        watch.client().setTimeOut(AppFixture::TimeOutTicks);
    });
    // With pop3s the TLS handshake comes before any POP3 command, so the certificate is judged
    // while nothing of the login has been sent.
    const QString address = QStringLiteral("pop3s://127.0.0.1:%1").arg(ownCertificate.port());
    const MailboxProbeResult result =
        probe.logIn({address, QStringLiteral("ann"), false, true, {}}, QStringLiteral("pw"), found);

    QVERIFY(!result.loggedIn);
    QCOMPARE(result.focus, MailboxProbeResult::Focus::Address);
    if (found) {
        QVERIFY(f.dialogs.riskQuestions.isEmpty());
        QCOMPARE(
            f.dialogs.messages,
            QStringList{QStringLiteral("The certificate of %1, the server found for your mail address, does "
                                       "not check against the system's authorities, so Postlark did not log "
                                       "in. A server that was looked up is never offered for trust; type its "
                                       "address to be asked.")
                            .arg(address)});
    } else {
        // Enter on the question: No, so nothing is trusted.
        QCOMPARE(f.dialogs.riskQuestions.size(), 1);
        // Declining is the user's own choice and needs no box to report it.
        QVERIFY(f.dialogs.messages.isEmpty());
    }
    // Holds for both rows: neither the refusal nor the declined question may leave a fingerprint
    // that a later login would accept.
    QVERIFY(f.startup->settings().serverTrust().PinnedSha256(address).isEmpty());
    // The password never went there.
    for (const QByteArray& line : ownCertificate.allReceived())
        QVERIFY2(!line.startsWith("USER") && !line.startsWith("PASS"), line.constData());
}

// The windows and widgets used here need a full QApplication, which this macro creates.
QTEST_MAIN(TestMailboxProbe)
#include "tst_mailboxprobe.moc"

// A mailbox besides the login window's that signs in with the provider, in the whole program:
// added on the Mailboxes page after one sign-in in the browser, checked in its own thread across
// token refreshes and a restart (the refresh token kept protected, its key in the key file or the
// desktop keyring), a grant the provider ends told once and mended with Change..., and the sign-in
// gone with the mailbox. Against our own authorization server and a real Dovecot that checks its
// tokens; the login window's mailbox logs in to the same Dovecot with its password.
#include "appfixture.h"
#include "keyringsession.h"
#include "signinfixture.h"
#include "testbrowser.h"

#include "app/mailboxsignin.h"
#include "app/mailboxsignins.h"
#include "app/oauthlogin.h"
#include "app/start.h"
#include "app/startup.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxwindow.h"
#include "settings/settings.h"
#include "settings/useroptions.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QtTest>
#include <memory>

namespace {

// A value of the settings text; empty when it is not there.
QString storedValue(const QString& settings, const QString& name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\"%1\"=\"([^\"]*)\"").arg(QRegularExpression::escape(name)))
            .match(settings);
    return match.hasMatch() ? match.captured(1) : QString();
}

const QString kTokenValue = QStringLiteral("Mailbox2OAuthRefreshToken");

} // namespace

class TestMailboxSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addedMailboxIsCheckedAcrossRefreshes();
    void requestsTogetherShareOneRefresh();
    void restartWithTheKeyFile();
    void restartWithTheKeyring();
    void restartInKeyringSession();
    void endedGrantIsToldOnceAndMendedWithChange();
    void storedSignInThatCannotBeUsed_data();
    void storedSignInThatCannotBeUsed();
    void signInLeavesWithTheMailbox_data();
    void signInLeavesWithTheMailbox();
    void refusedOrCancelledSignInKeepsNothing_data();
    void refusedOrCancelledSignInKeepsNothing();
    void silentProviderHoldsUpOnlyItsMailbox();

private:
    QByteArray settingsText() const;
    // The program on settings, the login window's mailbox logged in with
    // its password; the sign-ins through browser.
    bool startLoggedIn(AppFixture& f, const QByteArray& settings, TestBrowser& browser);
    // The Add window (index -1) or the Change window of the mailbox at index.
    MailboxWindow* openWindow(AppFixture& f, int index);
    // Adds kim's mailbox, signing in, on the Mailboxes page.
    bool addSignInMailbox(AppFixture& f, TestBrowser& browser);
    // One check of every other mailbox; its runner.
    MailboxRunner* checkOthers(AppFixture& f);
    void restartKeepsTheSignIn(const QString& marker);

    SignInFixture m_signIn;
};

void TestMailboxSignIn::initTestCase()
{
    POSTLARK_START_SIGN_IN(m_signIn);
}

void TestMailboxSignIn::init()
{
    m_signIn.init();
    m_signIn.authorization.setUser(SignInFixture::secondUser());
}

void TestMailboxSignIn::cleanup()
{
    m_signIn.cleanup();
}

QByteArray TestMailboxSignIn::settingsText() const
{
    // The login window's mailbox logs in with its password; the Sign-in
    // page names the provider, its way to take a sign-in back included.
    QByteArray text = m_signIn.settingsText();
    text.replace("\"OAuthSignIn\"=\"True\"\n", "");
    return text + "\"OAuthRevocationUrl\"=\"" + m_signIn.authorization.revocationUrl().toEncoded() + "\"\n";
}

bool TestMailboxSignIn::startLoggedIn(AppFixture& f, const QByteArray& settings, TestBrowser& browser)
{
    f.create(settings);
    m_signIn.prepare(f.start(), browser);
    f.startup->mailboxSignIns().setSetUp([&browser](OAuthLogin& login) {
        login.signIn().setBrowserOpener([&browser](const QUrl& url) { return browser.open(url); });
        login.signIn().setTimeouts(10000, 2000);
    });
    const QString ca = m_signIn.dovecot.caFile();
    f.start().mailboxes()->setConfigure([ca](MailboxWatch& watch) {
        watch.client().Wait()->setInterval(100);
        watch.client().setTimeOut(50);
        watch.client().setCaFile(ca);
    });
    f.options().setPopUp(true);
    f.options().ask = false;
    if (!f.show())
        return false;
    f.start().password->setText(SignInFixture::password());
    f.pressOk();
    return f.start().LoggedIn();
}

MailboxWindow* TestMailboxSignIn::openWindow(AppFixture& f, int index)
{
    TForm1& form = f.form1();
    form.PageControl1->setCurrentWidget(form.MailboxesTab);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return nullptr;
    if (index < 0) {
        QTest::mouseClick(form.MailboxesTab->AddBtn, Qt::LeftButton);
    } else {
        form.MailboxesTab->selectIndex(index);
        QTest::mouseClick(form.MailboxesTab->ChangeBtn, Qt::LeftButton);
    }
    auto* window = form.MailboxesTab->findChild<MailboxWindow*>();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

bool TestMailboxSignIn::addSignInMailbox(AppFixture& f, TestBrowser& browser)
{
    MailboxWindow* window = openWindow(f, -1);
    if (!window)
        return false;
    QTest::keyClicks(window->UserId, SignInFixture::secondUser());
    QTest::keyClicks(window->Address, m_signIn.dovecotAddress());
    window->SignInBox->setChecked(true);
    const int opened = browser.opened;
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    if (!QTest::qWaitFor([&f] { return !f.form1().MailboxesTab->findChild<MailboxWindow*>(); }))
        return false;
    f.form1().hide();
    return browser.opened == opened + 1 && f.startup->settings().mailboxList().count() == 2;
}

MailboxRunner* TestMailboxSignIn::checkOthers(AppFixture& f)
{
    MailboxSet& set = *f.start().mailboxes();
    if (set.watched().size() != 1)
        return nullptr;
    QSignalSpy done(&set, &MailboxSet::roundDone);
    set.checkAll();
    if (done.isEmpty() && !done.wait(20000))
        return nullptr;
    return set.watched().front().runner.get();
}

// Added on the page: one sign-in in the browser before it is kept, its
// refresh token kept protected (never in the clear, no password beside it),
// and its runner checking with the access token the sign-in gave, then
// with refreshed ones: before its end, and after the mail server refused it.
void TestMailboxSignIn::addedMailboxIsCheckedAcrossRefreshes()
{
    AppFixture f;
    TestBrowser browser;
    QVERIFY2(startLoggedIn(f, settingsText(), browser), qPrintable(f.dialogs.messages.join('|')));
    QCOMPARE(browser.opened, 0);
    f.dialogs.messages.clear();

    QVERIFY2(addSignInMailbox(f, browser), qPrintable(f.dialogs.messages.join('|')));
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('|')));
    const QString text = f.settingsText();
    QCOMPARE(storedValue(text, "Mailbox2SignIn"), QStringLiteral("True"));
    QCOMPARE(storedValue(text, "Mailbox2User"), SignInFixture::secondUser());
    QVERIFY(storedValue(text, kTokenValue).startsWith(QLatin1String("S1F:")));
    QVERIFY(!text.contains(QLatin1String("Mailbox2Dimensions")));
    const QString refreshToken = m_signIn.authorization.lastRefreshToken();
    QVERIFY(!refreshToken.isEmpty());
    QVERIFY(!text.contains(refreshToken));
    QCOMPARE(f.startup->settings().mailboxList().refreshToken(1), refreshToken);
    // The Mailboxes page says how it logs in.
    QCOMPARE(f.form1().MailboxesTab->MailboxTree->topLevelItem(1)->text(2), QStringLiteral("Sign-in"));

    // The first check takes the sign-in's own access token: no refresh.
    const int refreshes = m_signIn.authorization.refreshes();
    MailboxRunner* runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
    QCOMPARE(runner->mailCount(), 1);
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes);
    QTRY_VERIFY(f.dialogs.messages.join('|').contains(QLatin1String("Hi Kim")));

    // Near its end: refreshed before the login.
    OAuthSession& session = f.startup->mailboxSignIns().forMailbox(1)->login().session();
    session.setRefreshMargin(2 * 3600);
    runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);
    session.setRefreshMargin(OAuthSession::DefaultRefreshMarginSeconds);

    // Refused by the mail server: a new one, and the check goes on.
    m_signIn.authorization.expireAccessTokens();
    runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
    QCOMPARE(runner->mailCount(), 1);
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 2);
    QCOMPARE(browser.opened, 1);
    // The login window's mailbox went on as it was.
    f.start().Timer1Timer();
    QVERIFY2(!f.start().watch().lastCheckFailed(), qPrintable(f.start().watch().lastCheckFailure()));
}

// Requests that come while a refresh runs wait for it: one refresh token
// is never refreshed twice at once, which a provider that rotates them
// would take for a stolen one.
void TestMailboxSignIn::requestsTogetherShareOneRefresh()
{
    AppFixture f;
    TestBrowser browser;
    QVERIFY(startLoggedIn(f, settingsText(), browser));
    m_signIn.authorization.setRotateRefreshTokens(true);
    QVERIFY(addSignInMailbox(f, browser));
    const std::shared_ptr<MailboxSignIn> signIn = f.startup->mailboxSignIns().forMailbox(1);
    QVERIFY(signIn);
    signIn->tokenRefused();
    const int refreshes = m_signIn.authorization.refreshes();
    QStringList tokens;
    const auto take = [&tokens](const TokenAnswer& answer) { tokens.append(answer.token); };
    signIn->requestToken(take);
    signIn->requestToken(take);
    QVERIFY(tokens.isEmpty()); // the refresh runs
    // The runner's check asks in its own thread at the same time.
    MailboxRunner* runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
    QTRY_COMPARE(tokens.size(), 2);
    QVERIFY(!tokens.first().isEmpty());
    QCOMPARE(tokens.last(), tokens.first());
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);
    // The rotated refresh token is the one kept, and it is still good.
    const QString kept = f.startup->settings().mailboxList().refreshToken(1);
    QVERIFY(m_signIn.authorization.refreshTokenValid(kept));
}

// The next start checks the mailbox without the browser: its refresh token
// read back from its protected form gets a new access token.
void TestMailboxSignIn::restartKeepsTheSignIn(const QString& marker)
{
    QString settings;
    {
        AppFixture f;
        TestBrowser browser;
        QVERIFY(startLoggedIn(f, settingsText(), browser));
        QVERIFY(addSignInMailbox(f, browser));
        settings = f.settingsText();
    }
    QVERIFY2(storedValue(settings, kTokenValue).startsWith(marker),
             qPrintable(storedValue(settings, kTokenValue)));
    m_signIn.authorization.expireAccessTokens();
    const int refreshes = m_signIn.authorization.refreshes();

    AppFixture f;
    TestBrowser browser;
    // The login's round checks every mailbox.
    QVERIFY(startLoggedIn(f, settings.toUtf8(), browser));
    QCOMPARE(f.start().mailboxes()->watched().size(), size_t(1));
    MailboxRunner* runner = f.start().mailboxes()->watched().front().runner.get();
    QTRY_VERIFY_WITH_TIMEOUT(runner->hasChecked(), 20000);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
    QCOMPARE(runner->mailCount(), 1);
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);
    QCOMPARE(browser.opened, 0);
}

void TestMailboxSignIn::restartWithTheKeyFile()
{
    if (KeyringSession::inSession())
        QSKIP("runs outside the keyring session");
    restartKeepsTheSignIn(QStringLiteral("S1F:"));
}

// The same in a D-Bus session of the test's own with its own unlocked
// gnome-keyring-daemon: the key that protects the token is in the keyring.
void TestMailboxSignIn::restartWithTheKeyring()
{
    if (KeyringSession::inSession())
        QSKIP("this is the session itself");
    const KeyringSession::Run run =
        KeyringSession::run(QStringLiteral("TestMailboxSignIn"), QStringLiteral("restartInKeyringSession"));
    if (!run.available)
        QSKIP("dbus-run-session or gnome-keyring-daemon is not installed");
    QVERIFY2(run.passed, run.output.constData());
}

void TestMailboxSignIn::restartInKeyringSession()
{
    if (!KeyringSession::inSession())
        QSKIP("runs inside the keyring session that restartWithTheKeyring starts");
    restartKeepsTheSignIn(QStringLiteral("S1K:"));
}

// The provider ends the grant: the mailbox's check says so in the tooltip,
// one box names the mailbox and Change..., the login window's mailbox is
// checked as before, and Change... signs in again.
void TestMailboxSignIn::endedGrantIsToldOnceAndMendedWithChange()
{
    AppFixture f;
    TestBrowser browser;
    QVERIFY(startLoggedIn(f, settingsText(), browser));
    QVERIFY(addSignInMailbox(f, browser));
    QVERIFY(checkOthers(f));
    QTRY_VERIFY(f.dialogs.messages.join('|').contains(QLatin1String("Hi Kim")));
    f.dialogs.messages.clear();

    m_signIn.authorization.revokeRefreshTokens();
    m_signIn.authorization.expireAccessTokens();
    QVERIFY(
        !m_signIn.dovecot.addMail("tester", "From: Cy <cy@example.org>\r\nSubject: Still here\r\n\r\nx\r\n")
             .isEmpty());
    for (int round = 0; round < 2; ++round) {
        f.start().CheckNow1Click();
        QTRY_VERIFY(!f.start().mailboxes()->roundRunning());
        MailboxRunner* runner = f.start().mailboxes()->watched().front().runner.get();
        QTRY_VERIFY(runner->lastCheckFailed());
        QCOMPARE(runner->lastCheckFailure(), QStringLiteral("the sign-in has ended: please sign in again"));
    }
    const QStringList told = f.dialogs.messages.filter(QStringLiteral("Change..."));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QLatin1String("kim@")), qPrintable(told.first()));
    QVERIFY(told.first().contains(QLatin1String("Mailboxes page")));
    QVERIFY(f.dialogs.messages.join('|').contains(QLatin1String("Still here")));

    // Change... with the sign-in still ticked: a new one in the browser.
    MailboxWindow* window = openWindow(f, 1);
    QVERIFY(window);
    QVERIFY(window->SignInBox->isChecked());
    QVERIFY(!window->Password->isEnabled());
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.form1().MailboxesTab->findChild<MailboxWindow*>());
    QCOMPARE(browser.opened, 2);
    QCOMPARE(f.startup->settings().mailboxList().refreshToken(1), m_signIn.authorization.lastRefreshToken());
    MailboxRunner* runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
}

void TestMailboxSignIn::storedSignInThatCannotBeUsed_data()
{
    QTest::addColumn<QByteArray>("token"); // the value's line; empty: none
    QTest::addColumn<QString>("told");
    QTest::newRow("missing") << QByteArray() << "Please sign in with the provider.";
    QTest::newRow("damaged") << QByteArray("\"Mailbox2OAuthRefreshToken\"=\"S1F:AAAA\"\n")
                             << "The saved sign-in cannot be read";
    QTest::newRow("in the clear") << QByteArray("\"Mailbox2OAuthRefreshToken\"=\"plain-token\"\n")
                                  << "no known form";
}

// A mailbox whose stored sign-in is missing or cannot be read still loads:
// its check tells it once, pointing to Change..., and its lines stay as
// they are; the login window's mailbox is checked as before.
void TestMailboxSignIn::storedSignInThatCannotBeUsed()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, told);
    const QByteArray group = "\"Mailbox2Address\"=\"" + m_signIn.dovecotAddress().toUtf8() +
                             "\"\n\"Mailbox2User\"=\"kim\"\n\"Mailbox2SignIn\"=\"True\"\n" + token;
    AppFixture f;
    TestBrowser browser;
    QVERIFY(startLoggedIn(f, settingsText() + group, browser));
    QCOMPARE(f.startup->settings().mailboxList().count(), 2);
    MailboxRunner* runner = f.start().mailboxes()->watched().front().runner.get();
    QTRY_VERIFY_WITH_TIMEOUT(runner->hasChecked(), 20000);
    QVERIFY(runner->lastCheckFailed());
    QVERIFY(!f.start().watch().lastCheckFailed());
    QVERIFY(checkOthers(f));
    QTRY_VERIFY(f.dialogs.messages.join('|').contains(QLatin1String("Hello")));
    const QStringList boxes = f.dialogs.messages.filter(QStringLiteral("Change..."));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(told), qPrintable(boxes.first()));
    for (const QByteArray& line : group.split('\n'))
        QVERIFY2(f.settingsText().toUtf8().contains(line), line.constData());
    QCOMPARE(browser.opened, 0);
}

void TestMailboxSignIn::signInLeavesWithTheMailbox_data()
{
    QTest::addColumn<bool>("removed"); // else back to its password
    QTest::newRow("removed") << true;
    QTest::newRow("back to its password") << false;
}

// Removing the mailbox, or switching it back to its password, removes its
// refresh token from the settings and has the provider take it back.
void TestMailboxSignIn::signInLeavesWithTheMailbox()
{
    QFETCH(bool, removed);
    AppFixture f;
    TestBrowser browser;
    QVERIFY(startLoggedIn(f, settingsText(), browser));
    QVERIFY(addSignInMailbox(f, browser));
    const QString refreshToken = m_signIn.authorization.lastRefreshToken();
    QVERIFY(m_signIn.authorization.refreshTokenValid(refreshToken));
    const int revocations = m_signIn.authorization.revocations();

    if (removed) {
        TForm1& form = f.form1();
        form.PageControl1->setCurrentWidget(form.MailboxesTab);
        form.show();
        form.MailboxesTab->selectIndex(1);
        f.dialogs.riskAnswers = {true};
        QTest::mouseClick(form.MailboxesTab->RemoveBtn, Qt::LeftButton);
        QCOMPARE(f.dialogs.riskQuestions.last(),
                 QStringLiteral("Remove the mailbox kim@%1 and its sign-in with the provider?")
                     .arg(m_signIn.dovecotAddress()));
        QVERIFY(!f.settingsText().contains(QLatin1String("Mailbox2")));
        QVERIFY(f.start().mailboxes()->watched().empty());
    } else {
        MailboxWindow* window = openWindow(f, 1);
        QVERIFY(window);
        window->SignInBox->setChecked(false);
        QVERIFY(window->Password->isEnabled());
        QTest::keyClicks(window->Password, SignInFixture::secondPassword());
        QTest::mouseClick(window->OkBtn, Qt::LeftButton);
        QTRY_VERIFY(!f.form1().MailboxesTab->findChild<MailboxWindow*>());
        const QString text = f.settingsText();
        QVERIFY(!text.contains(kTokenValue));
        QVERIFY(!text.contains(QLatin1String("Mailbox2SignIn")));
        QVERIFY(storedValue(text, "Mailbox2Dimensions").startsWith(QLatin1String("S1")));
        QCOMPARE(f.startup->settings().mailboxPassword(1), SignInFixture::secondPassword());
        MailboxRunner* runner = checkOthers(f);
        QVERIFY(runner);
        QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
        QVERIFY(!runner->tokens());
    }
    QTRY_COMPARE(m_signIn.authorization.revocations(), revocations + 1);
    QVERIFY(!m_signIn.authorization.refreshTokenValid(refreshToken));
    QCOMPARE(browser.opened, 1);
}

void TestMailboxSignIn::refusedOrCancelledSignInKeepsNothing_data()
{
    QTest::addColumn<int>("fault"); // 0: another account signed in, 1: wait cancelled, 2: no client id
    QTest::addColumn<int>("opened");
    QTest::newRow("another account") << 0 << 1;
    QTest::newRow("browser wait cancelled") << 1 << 1;
    QTest::newRow("no client id yet") << 2 << 0;
}

// A sign-in the mail server refuses (the provider's page signed in another
// account) is told as the login window tells it, with its offer to sign in
// again; one whose browser wait is cancelled says nothing; with no client id
// entered yet, the login window's box says where it goes. None keeps
// anything, and a failure before the login leaves the focus on the box.
void TestMailboxSignIn::refusedOrCancelledSignInKeepsNothing()
{
    QFETCH(int, fault);
    QFETCH(int, opened);
    AppFixture f;
    TestBrowser browser;
    QByteArray settings = settingsText();
    if (fault == 2)
        settings.replace("\"OAuthClientId\"=\"postlark-test-client\"\n", "");
    QVERIFY(startLoggedIn(f, settings, browser));
    f.dialogs.messages.clear();
    const QString before = f.settingsText();
    MailboxWindow* window = openWindow(f, -1);
    QVERIFY(window);
    QTest::keyClicks(window->UserId, SignInFixture::secondUser());
    QTest::keyClicks(window->Address, m_signIn.dovecotAddress());
    window->SignInBox->setChecked(true);
    if (fault == 1) {
        browser.closedAtOnce = true;
        // Cancel gets through while the cover asks for the browser.
        QTimer::singleShot(300, window, [window] {
            QVERIFY(window->Cover->text().startsWith(QLatin1String("Waiting for your browser")));
            QVERIFY(window->CancelBtn->isEnabled());
            QTest::mouseClick(window->CancelBtn, Qt::LeftButton);
        });
    } else if (fault == 0) {
        m_signIn.authorization.setUser(QStringLiteral("tester"));
        f.dialogs.confirmAnswers = {false};
    }
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QVERIFY(window->isVisible());
    QCOMPARE(window->Cover->text(), QStringLiteral("Connecting to mail server..."));
    QCOMPARE(browser.opened, opened);
    if (fault == 0) {
        QCOMPARE(f.dialogs.questions.last(),
                 QStringLiteral("The mail server did not take the sign-in for kim. Sign in with the provider "
                                "again, with the account of kim?"));
        QVERIFY(!f.dialogs.messages.isEmpty());
    } else if (fault == 1) {
        QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('|')));
        QCOMPARE(window->focusWidget(), window->SignInBox);
    } else {
        QCOMPARE(
            f.dialogs.messages,
            QStringList{"Please enter the client id of your registration with the provider on the Sign-in "
                        "page of the settings window."});
        QCOMPARE(window->focusWidget(), window->SignInBox);
    }
    QCOMPARE(f.settingsText(), before);
    QCOMPARE(f.startup->settings().mailboxList().count(), 1);
    window->reject();
}

// A provider that does not answer holds up only its own mailbox: while its
// runner waits for the token, the GUI thread goes on (the login window's
// check runs and ends), and the runner's check then fails in the sign-in's
// words, keeping the sign-in for the next try.
void TestMailboxSignIn::silentProviderHoldsUpOnlyItsMailbox()
{
    AppFixture f;
    TestBrowser browser;
    QVERIFY(startLoggedIn(f, settingsText(), browser));
    QVERIFY(addSignInMailbox(f, browser));
    const std::shared_ptr<MailboxSignIn> signIn = f.startup->mailboxSignIns().forMailbox(1);
    QVERIFY(signIn);
    signIn->login().signIn().setTimeouts(10000, 1500);
    signIn->tokenRefused();
    m_signIn.authorization.setTokenFault(OAuthTestServer::TokenFault::Stall);

    MailboxSet& set = *f.start().mailboxes();
    QSignalSpy done(&set, &MailboxSet::roundDone);
    set.checkAll();
    MailboxRunner* runner = set.watched().front().runner.get();
    QTRY_COMPARE(m_signIn.authorization.tokenRequests() > 0 && runner->isChecking(), true);
    f.start().Timer1Timer();
    QVERIFY2(!f.start().watch().lastCheckFailed(), qPrintable(f.start().watch().lastCheckFailure()));
    QVERIFY(runner->isChecking());

    QVERIFY(done.wait(10000));
    QVERIFY(runner->lastCheckFailed());
    QCOMPARE(runner->lastCheckFailure(), QStringLiteral("the sign-in service did not answer"));
    QVERIFY(!storedValue(f.settingsText(), kTokenValue).isEmpty());
    m_signIn.authorization.answerAsByDefault();
    m_signIn.authorization.setUser(SignInFixture::secondUser());
    runner = checkOthers(f);
    QVERIFY(runner);
    QVERIFY2(!runner->lastCheckFailed(), qPrintable(runner->lastCheckFailure()));
}

QTEST_MAIN(TestMailboxSignIn)
#include "tst_mailboxsignin.moc"

// The program's sign-in with the provider as it lasts: provider hiccups and
// a mistyped client secret keep a good sign-in, a standard OpenID Connect
// server gives a lasting one, a sign-in without a refresh token or one that
// cannot be saved serves the run, the client secret goes the way the
// provider takes it, the browser gets a page for every answer, and Sign out
// ends the sign-in here and at the provider. Through the login window and
// the checks, against our own authorization server and the real Dovecot.

#include "appfixture.h"
#include "signinfixture.h"
#include "testbrowser.h"
#include "watch/mailboxwatch.h"

#include "app/oauthlogin.h"
#include "app/start.h"
#include "platform/application.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest/QtTest>
#include <memory>

namespace {

// The stored refresh token's protected form in a settings text; empty when none.
QString storedRefreshToken(const QString& settings)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\"OAuthRefreshToken\"=\"([^\"]*)\"")).match(settings);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool setImmutable(const QString& path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

class TestOAuthLasting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshFailureKeepsTheSignIn_data();
    void refreshFailureKeepsTheSignIn();
    void openIdServerGivesALastingSignIn();
    void signInWithoutRefreshTokenServesTheRun();
    void failedSaveIsKeptAndRetried();
    void clientSecretGoesTheProvidersWay_data();
    void clientSecretGoesTheProvidersWay();
    void loopbackNamesAlike_data();
    void loopbackNamesAlike();
    void browserGetsAPage_data();
    void browserGetsAPage();
    void signOut_data();
    void signOut();
    void passwordLoginForgetsTheSignIn();
    void wrongAccountCanBeUndone();
    void browserWaitCanBeCancelled();
    void signInPageFromTheLoginWindow();

private:
    // The program on those settings, its sign-in through browser.
    void prepare(AppFixture& f, const QByteArray& settings, TestBrowser& browser);
    // The next start on settings logs in by itself, without the browser.
    void restartLogsInWithoutTheBrowser(const QByteArray& settings);

    SignInFixture m_signIn;
};

void TestOAuthLasting::initTestCase()
{
    POSTLARK_START_SIGN_IN(m_signIn);
}

void TestOAuthLasting::init()
{
    m_signIn.init();
}

void TestOAuthLasting::cleanup()
{
    m_signIn.cleanup();
}

void TestOAuthLasting::prepare(AppFixture& f, const QByteArray& settings, TestBrowser& browser)
{
    f.create(settings);
    m_signIn.prepare(f.start(), browser);
}

void TestOAuthLasting::restartLogsInWithoutTheBrowser(const QByteArray& settings)
{
    AppFixture f;
    TestBrowser browser;
    prepare(f, settings, browser);
    QVERIFY(f.show());
    f.deliverLoginRequest();
    QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 0);
}

void TestOAuthLasting::refreshFailureKeepsTheSignIn_data()
{
    // The token endpoint's answer to a refresh; what a check says of it.
    QTest::addColumn<int>("status"); // 0: it never answers
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("notice"); // empty: none
    // Told once in a box: the registration is wrong, and only the user can mend it.
    const QString checkThem = QStringLiteral(
        "The provider does not accept the client id or the client secret (invalid_client). Please check them "
        "on the Sign-in page of the settings window.");
    const QString checkRegistration = QStringLiteral(
        "The provider does not let this client id sign in this way (unauthorized_client). Please check your "
        "registration with the provider.");
    QTest::newRow("503 temporarily_unavailable")
        << 503 << QByteArray(R"({"error":"temporarily_unavailable"})")
        << "the sign-in service is busy for now" << false << QString();
    QTest::newRow("503 with no body")
        << 503 << QByteArray() << "the sign-in service is busy for now" << false << QString();
    QTest::newRow("500 with a page") << 500 << QByteArray("<html>Internal error</html>")
                                     << "the sign-in service failed (HTTP 500)" << false << QString();
    QTest::newRow("server_error") << 400 << QByteArray(R"({"error":"server_error"})")
                                  << "the sign-in service failed (server_error)" << false << QString();
    QTest::newRow("no answer in time")
        << 0 << QByteArray() << "the sign-in service did not answer" << false << QString();
    QTest::newRow("mistyped client secret")
        << 401 << QByteArray(R"({"error":"invalid_client"})") << "the client id or secret is not accepted"
        << false << checkThem;
    QTest::newRow("unauthorized_client")
        << 400 << QByteArray(R"({"error":"unauthorized_client"})") << "the client id may not sign in this way"
        << false << checkRegistration;
    QTest::newRow("invalid_scope")
        << 400 << QByteArray(R"({"error":"invalid_scope"})") << "the provider refused: invalid_scope" << false
        << "The provider refused the request (invalid_scope). Please check the sign-in "
           "settings.";
    QTest::newRow("invalid_grant: the sign-in has ended")
        << 400 << QByteArray(R"({"error":"invalid_grant"})") << "the sign-in has ended: please sign in again"
        << true << QString();
}

void TestOAuthLasting::refreshFailureKeepsTheSignIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, told);
    QFETCH(bool, ended);
    QFETCH(QString, notice);
    const QStringList notices = notice.isEmpty() ? QStringList{} : QStringList{notice};
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    TStart& start = f.start();
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    const QString saved = storedRefreshToken(f.settingsText());
    QVERIFY(!saved.isEmpty());
    const QString refreshToken = m_signIn.authorization.lastRefreshToken();

    const auto answerRefreshesWithTheFault = [&] {
        if (status == 0)
            m_signIn.authorization.setTokenFault(OAuthTestServer::TokenFault::Stall);
        else
            m_signIn.authorization.setTokenReply(status, body);
    };
    start.oauthLogin()->signIn().setTimeouts(10000, 300);
    answerRefreshesWithTheFault();

    // The access token at hand is still good, though near its end: the
    // refresh fails, and the check goes on with it, saying nothing.
    if (!ended) {
        start.oauthLogin()->session().setRefreshMargin(2 * 3600);
        const int requests = m_signIn.authorization.tokenRequests();
        start.Timer1Timer();
        QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
        QCOMPARE(m_signIn.authorization.tokenRequests(), requests + 1);
        QCOMPARE(f.area.shownTip, QStringLiteral("There is [ 1 ] mail waiting for you"));
        QCOMPARE(storedRefreshToken(f.settingsText()), saved);
        // A registration the provider refuses is told once, after the check.
        QTRY_COMPARE(f.dialogs.messages, notices);
        start.oauthLogin()->session().setRefreshMargin(300);
    }

    // The server refuses the token at hand: the check fails, in short true
    // words that the tooltip and the Check Now box show whole.
    m_signIn.authorization.expireAccessTokens();
    start.Timer1Timer();
    QVERIFY(start.watch().lastCheckFailed());
    QCOMPARE(start.watch().lastCheckFailure(), told);
    QCOMPARE(f.area.shownTip, QStringLiteral("Mail check failed : ") + told);
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs.messages, ended ? QStringList{} : notices); // not again
    QCOMPARE(browser.opened, 1);
    QCOMPARE(storedRefreshToken(f.settingsText()).isEmpty(), ended);

    // The provider is back: the next check signs in with the kept refresh
    // token, without the browser; an ended sign-in asks for a new one.
    m_signIn.authorization.setTokenFault(OAuthTestServer::TokenFault::None);
    m_signIn.authorization.setTokenReply(0, {});
    start.Timer1Timer();
    QCOMPARE(start.watch().lastCheckFailed(), ended);
    QCOMPARE(browser.opened, 1);
    if (!ended)
        QVERIFY(m_signIn.authorization.refreshTokenValid(refreshToken));
}

void TestOAuthLasting::openIdServerGivesALastingSignIn()
{
    // An OpenID Connect server hands out a refresh token only for
    // offline_access asked with the consent; the user's scope names neither.
    m_signIn.authorization.setRefreshTokens(OAuthTestServer::RefreshTokens::OfflineAccessOnly);
    QByteArray settingsAfter;
    {
        AppFixture f;
        TestBrowser browser;
        prepare(f, m_signIn.settingsText({.scope = "openid email mail"}), browser);
        QVERIFY(f.show());
        f.pressOk();
        QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
        const QUrlQuery asked = m_signIn.authorization.lastAuthorizeQuery();
        QCOMPARE(asked.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                 QStringLiteral("openid email mail offline_access"));
        QCOMPARE(asked.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        QVERIFY(!asked.hasQueryItem(QStringLiteral("access_type")));
        QVERIFY(f.dialogs.messages.isEmpty());
        QVERIFY(!storedRefreshToken(f.settingsText()).isEmpty());
        settingsAfter = f.settingsText().toUtf8();
    }
    // It lasts.
    restartLogsInWithoutTheBrowser(settingsAfter);
}

void TestOAuthLasting::signInWithoutRefreshTokenServesTheRun()
{
    m_signIn.authorization.setRefreshTokens(OAuthTestServer::RefreshTokens::Never);
    const int requests = m_signIn.authorization.tokenRequests();
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 1);
    QVERIFY(storedRefreshToken(f.settingsText()).isEmpty());
    QCOMPARE(
        f.dialogs.messages,
        QStringList{QStringLiteral("The provider gave Postlark no lasting sign-in, so it holds for this run "
                                   "only: the next start asks you to sign in again.")});
    // The checks of this run use the access token while it lasts.
    f.start().Timer1Timer();
    QVERIFY2(!f.start().watch().lastCheckFailed(), qPrintable(f.start().watch().lastCheckFailure()));
    QCOMPARE(m_signIn.authorization.tokenRequests(), requests + 1);
}

void TestOAuthLasting::failedSaveIsKeptAndRetried()
{
    if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
        QSKIP("no chattr: the settings file cannot be made unwritable");
    // Each refresh spends the refresh token it used; a spent one brought
    // back ends every sign-in of the user.
    m_signIn.authorization.setRotateRefreshTokens(true);
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    TStart& start = f.start();
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY(start.LoggedIn());
    const QString first = storedRefreshToken(f.settingsText());
    QVERIFY(!first.isEmpty());

    QVERIFY(setImmutable(f.settingsPath(), true));
    auto restore = qScopeGuard([&] { setImmutable(f.settingsPath(), false); });
    // A refresh hands out a new refresh token that cannot be saved.
    m_signIn.authorization.expireAccessTokens();
    start.Timer1Timer();
    QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
    QCOMPARE(storedRefreshToken(f.settingsText()), first);
    // Told at once, in one box.
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(QStringLiteral("The sign-in could not be saved (")),
             qPrintable(f.dialogs.messages.first()));
    // The next refresh takes the new one from memory, not the spent one; the
    // save fails again, and is not told again.
    m_signIn.authorization.expireAccessTokens();
    start.Timer1Timer();
    QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
    QCoreApplication::processEvents();
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(m_signIn.authorization.refreshTokenValid(m_signIn.authorization.lastRefreshToken()));

    // The file takes writes again: the next check saves the token in use.
    QVERIFY(setImmutable(f.settingsPath(), false));
    start.Timer1Timer();
    QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
    const QByteArray settingsAfter = f.settingsText().toUtf8();
    QVERIFY(storedRefreshToken(QString::fromUtf8(settingsAfter)) != first);

    // A restart logs in with it.
    restartLogsInWithoutTheBrowser(settingsAfter);
}

void TestOAuthLasting::clientSecretGoesTheProvidersWay_data()
{
    QTest::addColumn<bool>("serverTakesBasic");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("box"); // empty: the login works
    QTest::newRow("HTTP Basic, as RFC 6749 prefers") << true << "s3cret:with/odd chars"
                                                     << "";
    QTest::newRow("mistyped secret") << true << "wrong"
                                     << "The provider does not accept the client id or the client secret "
                                        "(invalid_client). Please check them on the Sign-in page of the "
                                        "settings window.";
    // Though RFC 6749 asks every server to take HTTP Basic.
    QTest::newRow("a server that takes it only in the form") << false << "s3cret:with/odd chars"
                                                             << "";
}

void TestOAuthLasting::clientSecretGoesTheProvidersWay()
{
    QFETCH(bool, serverTakesBasic);
    QFETCH(QString, secret);
    QFETCH(QString, box);
    m_signIn.authorization.setClientSecret(QStringLiteral("s3cret:with/odd chars"),
                                           serverTakesBasic ? OAuthTestServer::ClientAuth::Basic
                                                            : OAuthTestServer::ClientAuth::Form);
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    f.form1().ClientSecret->setText(secret);
    QVERIFY(f.show());
    f.pressOk();
    QCOMPARE(f.start().LoggedIn(), box.isEmpty());
    QCOMPARE(f.dialogs.messages, box.isEmpty() ? QStringList{} : QStringList{box});
}

void TestOAuthLasting::loopbackNamesAlike_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1");
    QTest::newRow("localhost") << QByteArray("localhost");
    QTest::newRow("LocalHost") << QByteArray("LocalHost");
}

void TestOAuthLasting::loopbackNamesAlike()
{
    QFETCH(QByteArray, host);
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText({.endpointHost = host}), browser);
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
}

void TestOAuthLasting::browserGetsAPage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("page"); // the browser's last page holds this
    QTest::newRow("access denied")
        << "deny" << false << "The provider did not grant access (access_denied)."
        << "The provider did not grant Postlark access (access_denied). You may close "
           "this page and go back to Postlark.";
    QTest::newRow("an old tab's answer first") << "stray" << true << ""
                                               << "Postlark has the answer of your sign-in. You may close "
                                                  "this page.";
    QTest::newRow("a request without a state first")
        << "stateless" << true << ""
        << "Postlark has the answer of your sign-in. You may close this page.";
    QTest::newRow("only a forged answer")
        << "forged" << false
        << "The browser came back with the answer to another sign-in, so it was not accepted."
        << "This answer is for another sign-in, so Postlark did not take it.";
}

void TestOAuthLasting::browserGetsAPage()
{
    QFETCH(QString, fault);
    QFETCH(bool, loggedIn);
    QFETCH(QString, box);
    QFETCH(QString, page);
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    const auto forge = [](QUrlQuery& query) {
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    };
    if (fault == QLatin1String("deny"))
        m_signIn.authorization.setConsent(OAuthTestServer::Consent::Deny);
    if (fault == QLatin1String("stray"))
        browser.strayFirst = forge;
    if (fault == QLatin1String("stateless"))
        browser.strayFirst = [](QUrlQuery& query) { query.removeAllQueryItems(QStringLiteral("state")); };
    if (fault == QLatin1String("forged")) {
        browser.alterRedirect = forge;
        f.start().oauthLogin()->signIn().setTimeouts(1000, 2000);
    }
    QVERIFY(f.show());
    f.pressOk();
    QCOMPARE(f.start().LoggedIn(), loggedIn);
    QCOMPARE(f.dialogs.messages, box.isEmpty() ? QStringList{} : QStringList{box});
    QTRY_VERIFY2(QString::fromUtf8(browser.lastPage).contains(page), browser.lastPage.constData());
    if (!browser.strayPage.isEmpty())
        QVERIFY2(browser.strayPage.contains("Postlark did not take it"), browser.strayPage.constData());
}

void TestOAuthLasting::signOut_data()
{
    QTest::addColumn<bool>("revocable");
    QTest::addColumn<QString>("box");
    QTest::newRow("provider with revocation")
        << true << "Postlark has forgotten the sign-in with the provider. The provider has ended it too.";
    QTest::newRow("provider without")
        << false
        << "Postlark has forgotten the sign-in with the provider. The provider offers no way to end it from "
           "here: you can end it on the provider's account page.";
}

void TestOAuthLasting::signOut()
{
    QFETCH(bool, revocable);
    QFETCH(QString, box);
    QByteArray settings = m_signIn.settingsText();
    if (revocable)
        settings += "\"OAuthRevocationUrl\"=\"" + m_signIn.authorization.revocationUrl().toEncoded() + "\"\n";
    AppFixture f;
    TestBrowser browser;
    prepare(f, settings, browser);
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY(f.start().LoggedIn());
    const QString refreshToken = m_signIn.authorization.lastRefreshToken();
    QVERIFY(!storedRefreshToken(f.settingsText()).isEmpty());
    const int revocations = m_signIn.authorization.revocations();

    auto* signOut = f.form1().findChild<QPushButton*>(QStringLiteral("SignOutBtn"));
    QVERIFY(signOut);
    QCOMPARE(signOut->window(), static_cast<QWidget*>(&f.form1()));
    signOut->click();
    QCOMPARE(f.dialogs.messages, QStringList{box});
    QVERIFY(storedRefreshToken(f.settingsText()).isEmpty());
    QCOMPARE(m_signIn.authorization.revocations(), revocations + (revocable ? 1 : 0));
    QCOMPARE(m_signIn.authorization.refreshTokenValid(refreshToken), !revocable);

    // Signed out: no check logs in with the old sign-in any more.
    f.start().Timer1Timer();
    QVERIFY(f.start().watch().lastCheckFailed());
    QCOMPARE(browser.opened, 1);
}

void TestOAuthLasting::passwordLoginForgetsTheSignIn()
{
    QByteArray settingsAfter;
    {
        AppFixture f;
        TestBrowser browser;
        prepare(f, m_signIn.settingsText(), browser);
        QVERIFY(f.show());
        f.pressOk();
        QVERIFY(f.start().LoggedIn());
        settingsAfter = f.settingsText().toUtf8();
    }
    QVERIFY(!storedRefreshToken(QString::fromUtf8(settingsAfter)).isEmpty());
    // The next start: the user unticks the sign-in and logs in with the password.
    AppFixture f;
    TestBrowser browser;
    prepare(f, settingsAfter, browser);
    TStart& start = f.start();
    start.SignInBox->setChecked(false);
    start.password->setText(SignInFixture::password());
    QVERIFY(f.show());
    f.pressOk();
    QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QVERIFY(storedRefreshToken(f.settingsText()).isEmpty());
    QVERIFY(!f.settingsText().contains(QStringLiteral("\"OAuthSignIn\"")));
}

void TestOAuthLasting::wrongAccountCanBeUndone()
{
    // The user signs in at the provider with another account than the mailbox's.
    m_signIn.authorization.setUser(QStringLiteral("someone-else"));
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    TStart& start = f.start();
    QVERIFY(f.show());
    const QString question = QStringLiteral(
        "The mail server did not take the sign-in for tester. Sign in with the provider again, with the "
        "account of tester?");
    // Yes: the browser once more; the same wrong account, and no second question.
    f.dialogs.confirmAnswers = {true};
    f.pressOk();
    f.deliverLoginRequest(); // the login that Yes asked for
    QVERIFY(!start.LoggedIn());
    QCOMPARE(browser.opened, 2);
    QCOMPARE(f.dialogs.questions, QStringList{question});
    QVERIFY(f.dialogs.messages.size() >= 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(QStringLiteral("Authorisation failed for user : tester")),
             qPrintable(f.dialogs.messages.first()));
    // Nothing of the wrong account is kept.
    QVERIFY(storedRefreshToken(f.settingsText()).isEmpty());

    // With the right account, OK signs in anew in the browser, and that one is kept.
    m_signIn.authorization.setUser(QStringLiteral("tester"));
    f.pressOk();
    QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 3);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(!storedRefreshToken(f.settingsText()).isEmpty());
}

void TestOAuthLasting::browserWaitCanBeCancelled()
{
    // A mistyped client id: the provider shows its error page, and the
    // browser never comes back.
    AppFixture f;
    TestBrowser browser;
    browser.closedAtOnce = true;
    prepare(f, m_signIn.settingsText(), browser);
    TStart& start = f.start();
    QString cover;
    bool coverShown = false;
    start.oauthLogin()->signIn().setBrowserOpener([&](const QUrl& url) {
        // The user reads the login window and presses Cancel.
        QTimer::singleShot(0, &start, [&] {
            coverShown = start.CoverPnl->isVisible();
            cover = start.CoverPnl->text();
            QTest::mouseClick(start.Cancel, Qt::LeftButton);
        });
        return browser.open(url);
    });
    QVERIFY(f.show());
    QElapsedTimer took;
    took.start();
    f.pressOk();
    QVERIFY(took.elapsed() < 5000); // not the browser's time-out of 10 s
    QVERIFY(coverShown);
    QCOMPARE(cover, QStringLiteral("Waiting for your browser: please sign in with the provider there. Cancel "
                                   "stops waiting."));
    // Back in the login window with its fields, the program still running.
    QVERIFY(!f.app().Terminated());
    QVERIFY(!start.LoggedIn());
    QVERIFY(start.isVisible());
    QVERIFY(start.ok->isEnabled());
    QVERIFY(!start.CoverPnl->isVisible());
    QCOMPARE(start.userid->text(), QStringLiteral("tester"));
    QCOMPARE(start.Addressc->currentText(), m_signIn.dovecotAddress());
    QVERIFY(start.SignInBox->isChecked());
    QVERIFY(f.dialogs.messages.isEmpty());
    // Cancel outside the wait ends the program, as it always did.
    QTest::mouseClick(start.Cancel, Qt::LeftButton);
    QVERIFY(f.app().Terminated());
}

void TestOAuthLasting::signInPageFromTheLoginWindow()
{
    AppFixture f;
    TestBrowser browser;
    prepare(f, m_signIn.settingsText(), browser);
    TStart& start = f.start();
    QList<QWidget*> pages;
    start.ShowModal = [&](QDialog& window) {
        QCOMPARE(&window, static_cast<QDialog*>(&f.form1()));
        pages.append(f.form1().PageControl1->currentWidget());
    };
    QVERIFY(f.show());
    auto* setUp = start.findChild<QPushButton*>(QStringLiteral("SignInSetup"));
    QVERIFY(setUp);
    QVERIFY(setUp->isVisible());
    QTest::mouseClick(setUp, Qt::LeftButton);
    QCOMPARE(pages, QList<QWidget*>{f.form1().SignInPage});
    QVERIFY(!start.LoggedIn());
    QCOMPARE(browser.opened, 0);
}

QTEST_MAIN(TestOAuthLasting)
#include "tst_oauthlasting.moc"

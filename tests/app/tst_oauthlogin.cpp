// The program signing in with the provider: the login window's choice runs
// the sign-in through the test browser at our own authorization server once,
// and the real Dovecot then sees the mailbox's logins with tokens only,
// across the access token's expiry, a restart and a revoked sign-in; every
// failure of the flow ends with one box and the login window as it was.

#include "appfixture.h"
#include "signinfixture.h"
#include "testbrowser.h"
#include "watch/mailboxwatch.h"

#include "app/oauthlogin.h"
#include "app/start.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "tray/trayicon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>
#include <memory>

class TestOAuthLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void watchesWithTokensOnly();
    void revokedSignInAsksOnce();
    void firstSignInIsSetUpFromTheLoginWindow();
    void failuresLeaveTheWindowAsItWas_data();
    void failuresLeaveTheWindowAsItWas();

private:
    // The program on those settings, its sign-in through browser, every
    // line of its POP3 trace in *trace.
    void prepare(AppFixture& f, const QByteArray& settings, TestBrowser& browser, QStringList* trace);
    // No password, and no token in the clear, ever went out in the trace.
    void verifyTokensOnly(const QStringList& trace) const;

    SignInFixture m_signIn;
    QStringList m_issuedTokens;
};

void TestOAuthLogin::initTestCase()
{
    POSTLARK_START_SIGN_IN(m_signIn);
}

void TestOAuthLogin::init()
{
    m_signIn.init();
}

void TestOAuthLogin::cleanup()
{
    m_signIn.cleanup();
}

void TestOAuthLogin::prepare(AppFixture& f, const QByteArray& settings, TestBrowser& browser,
                             QStringList* trace)
{
    f.create(settings);
    m_signIn.prepare(f.start(), browser, trace);
}

void TestOAuthLogin::verifyTokensOnly(const QStringList& trace) const
{
    QVERIFY(!trace.isEmpty());
    for (const QString& line : trace) {
        QVERIFY2(!line.startsWith(QLatin1String("> USER")) && !line.startsWith(QLatin1String("> PASS")),
                 qPrintable(line));
        for (const QString& token : m_issuedTokens)
            QVERIFY2(token.isEmpty() || !line.contains(token), qPrintable(line));
        // The response that holds the access token is masked.
        if (line.startsWith(QLatin1String("> AUTH ")))
            QVERIFY2(line == QLatin1String("> AUTH XOAUTH2 ****") || line == QLatin1String("> AUTH XOAUTH2"),
                     qPrintable(line));
    }
    QVERIFY(trace.filter(QStringLiteral("> AUTH XOAUTH2")).size() > 0);
}

void TestOAuthLogin::watchesWithTokensOnly()
{
    QByteArray settingsAfter;
    QString refreshToken;
    {
        AppFixture f;
        TestBrowser browser;
        QStringList trace;
        prepare(f, m_signIn.settingsText(), browser, &trace);
        TStart& start = f.start();
        QVERIFY(start.SignInBox->isChecked());
        QVERIFY(!start.password->isEnabled()); // not needed with the sign-in
        QVERIFY(f.show());
        // Nothing saved yet: no login by itself.
        QCOMPARE(browser.opened, 0);

        f.pressOk();
        QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
        QCOMPARE(browser.opened, 1);
        QCOMPARE(m_signIn.authorization.codeExchanges(), 1);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(f.area.shownTip, QStringLiteral("There is [ 1 ] mail waiting for you"));
        refreshToken = m_signIn.authorization.lastRefreshToken();
        m_issuedTokens = {refreshToken};
        verifyTokensOnly(trace);
        // The refresh token is kept protected, never in the clear.
        QVERIFY(f.settingsText().contains(QStringLiteral("\"OAuthRefreshToken\"=\"S1F:")));
        QVERIFY(!f.settingsText().contains(refreshToken));
        QVERIFY(f.settingsText().contains(QStringLiteral("\"OAuthSignIn\"=\"True\"")));

        // The access token runs out: the server refuses it, and the next
        // periodic check gets a new one without the browser and says nothing.
        m_signIn.authorization.expireAccessTokens();
        m_signIn.authorization.setAccessTokenLifetime(60);
        trace.clear();
        const int refreshes = m_signIn.authorization.refreshes();
        start.Timer1Timer();
        QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
        QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);
        QCOMPARE(trace.filter(QStringLiteral("> AUTH ")).size(), 2); // refused, then taken
        QVERIFY(f.dialogs.messages.isEmpty());
        verifyTokensOnly(trace);

        // A token good for a minute is inside the refresh margin: renewed
        // before it goes out, so the server never refuses it.
        trace.clear();
        start.Timer1Timer();
        QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
        QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 2);
        QCOMPARE(trace.filter(QStringLiteral("> AUTH ")).size(), 1);
        verifyTokensOnly(trace);
        QCOMPARE(browser.opened, 1);
        settingsAfter = f.settingsText().toUtf8();
    }

    // A restart on the same settings logs in by itself, without the browser.
    AppFixture f;
    TestBrowser browser;
    QStringList trace;
    const int exchanges = m_signIn.authorization.codeExchanges();
    prepare(f, settingsAfter, browser, &trace);
    QVERIFY(f.show());
    f.deliverLoginRequest();
    QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 0);
    QCOMPARE(m_signIn.authorization.codeExchanges(), exchanges);
    verifyTokensOnly(trace);

    // The summary's delete logs in with a token of its own: the check's,
    // near its end and refused by the server by now, is renewed first.
    QCOMPARE(f.summary().RowCount(), 1);
    m_signIn.authorization.expireAccessTokens();
    trace.clear();
    f.summary().selectRow(0);
    f.dialogs.confirmAnswers = {true};
    f.summary().DeleteSelected();
    QVERIFY2(f.summary().RowCount() == 0, qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QVERIFY(trace.contains(QStringLiteral("> DELE 1")));
    verifyTokensOnly(trace);
}

void TestOAuthLogin::revokedSignInAsksOnce()
{
    QByteArray settingsAfter;
    const QString told = QStringLiteral("the sign-in has ended: please sign in again");
    {
        AppFixture f;
        TestBrowser browser;
        QStringList trace;
        prepare(f, m_signIn.settingsText(), browser, &trace);
        TStart& start = f.start();
        QVERIFY(f.show());
        f.pressOk();
        QVERIFY(start.LoggedIn());

        m_signIn.authorization.expireAccessTokens();
        m_signIn.authorization.revokeRefreshTokens();
        // A periodic check tells it in the tooltip, with no box and no browser.
        start.Timer1Timer();
        QVERIFY(start.watch().lastCheckFailed());
        QCOMPARE(start.watch().lastCheckFailure(), told);
        // Whole in the tooltip, and in the box below.
        QCOMPARE(f.area.shownTip, QStringLiteral("Mail check failed : ") + told);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(browser.opened, 1);

        // And not again: the next check asks the provider nothing more.
        const int tokenRequests = m_signIn.authorization.tokenRequests();
        start.Timer1Timer();
        QCOMPARE(m_signIn.authorization.tokenRequests(), tokenRequests);
        QVERIFY(f.dialogs.messages.isEmpty());
        QCOMPARE(browser.opened, 1);

        // Check Now asks whether to sign in again; No, and one box tells why
        // the check failed, with no browser.
        const QString signInAgain =
            QStringLiteral("The sign-in with the provider has ended. Sign in again now?");
        f.dialogs.confirmAnswers = {false};
        start.CheckNow1Click();
        QCOMPARE(f.dialogs.questions, QStringList{signInAgain});
        QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Mail check failed : ") + told});
        QCOMPARE(browser.opened, 1);
        settingsAfter = f.settingsText().toUtf8();
        QVERIFY(!settingsAfter.contains("OAuthRefreshToken"));

        // Yes: the browser once, and the check goes on with the new sign-in.
        f.dialogs.confirmAnswers = {true};
        start.CheckNow1Click();
        QCOMPARE(f.dialogs.questions, (QStringList{signInAgain, signInAgain}));
        QCOMPARE(browser.opened, 2);
        QVERIFY2(!start.watch().lastCheckFailed(), qPrintable(start.watch().lastCheckFailure()));
        verifyTokensOnly(trace);
        // Signed in again: the next Check Now asks nothing.
        start.CheckNow1Click();
        QCOMPARE(f.dialogs.questions.size(), 2);
        QCOMPARE(browser.opened, 2);
    }

    // The next start offers the sign-in again: no login by itself, and OK
    // runs it in the browser.
    AppFixture f;
    TestBrowser browser;
    QStringList trace;
    prepare(f, settingsAfter, browser, &trace);
    QVERIFY(f.show());
    f.deliverLoginRequest();
    QVERIFY(!f.start().LoggedIn());
    QVERIFY(f.start().SignInBox->isChecked());
    f.pressOk();
    QVERIFY2(f.start().LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 1);
}

void TestOAuthLogin::firstSignInIsSetUpFromTheLoginWindow()
{
    // A first start: the sign-in ticked, but no client id entered yet.
    AppFixture f;
    TestBrowser browser;
    QStringList trace;
    prepare(f, m_signIn.settingsText({.clientId = false}), browser, &trace);
    TStart& start = f.start();
    int shown = 0;
    start.ShowModal = [&](QDialog&) {
        ++shown;
        // The user enters the registration and presses OK.
        f.form1().ClientId->setText(QStringLiteral("postlark-test-client"));
        f.form1().OKBtnClick();
    };
    QVERIFY(f.show());
    f.pressOk();
    QCOMPARE(shown, 1);
    QCOMPARE(browser.opened, 0);
    QVERIFY(!start.LoggedIn());
    // The settings window's OK before any login starts no check.
    QVERIFY(!start.Timer1->isActive());
    QVERIFY(f.settingsText().contains(QStringLiteral("\"OAuthClientId\"=\"postlark-test-client\"")));

    // OK again: the sign-in in the browser, and the login with its token.
    f.pressOk();
    QVERIFY2(start.LoggedIn(), qPrintable(f.dialogs.messages.join(QLatin1Char('|'))));
    QCOMPARE(browser.opened, 1);
    QCOMPARE(shown, 1);
    verifyTokensOnly(trace);
}

void TestOAuthLogin::failuresLeaveTheWindowAsItWas_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("box");
    QTest::newRow("denied consent") << "deny"
                                    << "The provider did not grant access (access_denied).";
    QTest::newRow("state mismatch")
        << "state"
        << "The browser came back with the answer to another sign-in, so it was not "
           "accepted.";
    QTest::newRow("token endpoint stalls")
        << "stall"
        << "The provider's token service could not be reached (no answer in "
           "time).";
    QTest::newRow("token endpoint sends garbage")
        << "garbage"
        << "The provider's token service sent an answer without the tokens.";
    QTest::newRow("token endpoint down") << "down"
                                         << "The provider's token service could not be reached (Connection "
                                            "refused).";
    QTest::newRow("browser closed") << "closed"
                                    << "The sign-in was not completed in the browser.";
    QTest::newRow("server without the mechanism") << "no mechanism"
                                                  << "Login failed : the server offers no sign-in by token";
    QTest::newRow("no endpoints for an unknown server")
        << "no endpoints"
        << "Postlark does not know how to sign in at %1. Please enter the provider's sign-in page and token "
           "address on the Sign-in page of the settings window.";
    QTest::newRow("no client id")
        << "no client id"
        << "Please enter the client id of your registration with the provider on the "
           "Sign-in page of the settings window.";
}

void TestOAuthLogin::failuresLeaveTheWindowAsItWas()
{
    QFETCH(QString, fault);
    QFETCH(QString, box);
    AppFixture f;
    TestBrowser browser;
    QStringList trace;
    const bool scripted = fault == QLatin1String("no mechanism");
    const QString address = scripted ? f.server.address() : m_signIn.dovecotAddress();
    QByteArray settings = m_signIn.settingsText({.address = address,
                                                 .endpoints = fault != QLatin1String("no endpoints"),
                                                 .clientId = fault != QLatin1String("no client id")});
    if (fault == QLatin1String("down"))
        settings.replace(m_signIn.authorization.tokenUrl().toEncoded(),
                         QByteArray("http://") + AppFixture::closedAddress().toUtf8() + "/token");
    prepare(f, settings, browser, &trace);
    if (scripted)
        f.server.serveMailbox(QStringLiteral("tester"), QStringLiteral("secret"));
    m_signIn.authorization.setConsent(fault == QLatin1String("deny") ? OAuthTestServer::Consent::Deny
                                                                     : OAuthTestServer::Consent::Grant);
    if (fault == QLatin1String("stall"))
        m_signIn.authorization.setTokenFault(OAuthTestServer::TokenFault::Stall);
    if (fault == QLatin1String("garbage"))
        m_signIn.authorization.setTokenFault(OAuthTestServer::TokenFault::Garbage);
    if (fault == QLatin1String("state")) {
        // Not taken, and not the end either: the wait for the real answer
        // runs out, and says what came instead.
        browser.alterRedirect = [](QUrlQuery& query) {
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
        };
        f.start().oauthLogin()->signIn().setTimeouts(500, 2000);
    }
    if (fault == QLatin1String("closed")) {
        browser.closedAtOnce = true;
        f.start().oauthLogin()->signIn().setTimeouts(200, 2000);
    }

    TStart& start = f.start();
    QList<QWidget*> modalPages;
    start.ShowModal = [&](QDialog& window) {
        modalPages.append(f.form1().PageControl1->currentWidget());
        QCOMPARE(&window, static_cast<QDialog*>(&f.form1()));
    };
    QVERIFY(f.show());
    f.pressOk();
    QCOMPARE(f.dialogs.messages, QStringList{box.contains(QLatin1String("%1")) ? box.arg(address) : box});
    // What is missing goes on the settings window's Sign-in page, opened at
    // once: before the first login no tray menu leads there.
    const bool setUpMissing =
        fault == QLatin1String("no endpoints") || fault == QLatin1String("no client id");
    QCOMPARE(modalPages, setUpMissing ? QList<QWidget*>{f.form1().SignInPage} : QList<QWidget*>{});
    // The window as it was: ready for another try, nothing saved, no login.
    QVERIFY(!start.LoggedIn());
    QVERIFY(start.isVisible());
    QVERIFY(start.ok->isEnabled());
    QVERIFY(!start.CoverPnl->isVisible());
    QVERIFY(start.SignInBox->isChecked());
    QCOMPARE(start.userid->text(), QStringLiteral("tester"));
    QCOMPARE(start.Addressc->currentText(), address);
    QVERIFY(!f.settingsText().contains(QStringLiteral("OAuthRefreshToken")) || scripted);
    QVERIFY(trace.filter(QStringLiteral("> PASS")).isEmpty());
}

QTEST_MAIN(TestOAuthLogin)
#include "tst_oauthlogin.moc"

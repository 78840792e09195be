// A mailbox watched with tokens only: one sign-in through the test browser at
// our own authorization server, then POP3 logins to a real Dovecot that checks
// each token at that server; the access token's expiry, a restart, and a
// revoked refresh token that asks for the sign-in once.

#include "app/oauthsession.h"
#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "platform/oauthsignin.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/oauthproviders.h"
#include "settings/oauthtokenstore.h"
#include "settings/settingsstore.h"
#include "signinfixture.h"
#include "testbrowser.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest/QTest>
#include <memory>

namespace {

// One run of the program: its store, key, sign-in and session.
struct ProgramRun
{
    // Store and key live at fixed names inside dir, so a second ProgramRun on the same directory
    // finds what the first one saved. The spies connect here, before any call to the session, so a
    // signal sent from inside such a call is recorded too.
    ProgramRun(const QString& dir, TestBrowser& browser, const OAuthClient& client)
        : store(dir + QStringLiteral("/PLK_Postlark.ini")), keyring(dir + QStringLiteral("/key")),
          protection(keyring), tokens(store, protection), session(signIn, tokens),
          readySpy(&session, &OAuthSession::ready), failedSpy(&session, &OAuthSession::failed)
    {
        // The session was built on the unopened store, so the store has to be open before a test
        // calls obtainToken() or signIn().
        store.open();
        // The opener keeps a reference, so the browser must outlive the run. It does: runs are
        // locals of a test, and cleanup() comes after them.
        signIn.setBrowserOpener([&browser](const QUrl& url) { return browser.open(url); });
        session.setClient(client);
    }

    // Declaration order matters: each member is built from ones above it, and signIn, which the
    // initializer list does not name, must stand before session. The spies come last and so go
    // before the session they watch.
    SettingsStore store;
    Keyring keyring;
    DataProtection protection;
    OAuthTokenStore tokens;
    OAuthSignIn signIn;
    OAuthSession session;
    QSignalSpy readySpy, failedSpy;
};

} // namespace

class TestOAuthSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void watchesWithTokensOnly();
    void refreshesBeforeTheTokenExpires();
    void revokedSignInAsksOnce();
    void wrongAccountLeavesNothing();
    void providersAsData_data();
    void providersAsData();
    void offlineAccessAsData_data();
    void offlineAccessAsData();

private:
    OAuthClient client() const;
    // Ends after the run's one signal; true for ready().
    static bool waitForToken(ProgramRun& run);
    // STAT with the session's access token; the login's last reply in *reply.
    bool statWithToken(const QString& token, QString* reply = nullptr);

    SignInFixture m_signIn;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestBrowser> m_browser;
};

void TestOAuthSession::initTestCase()
{
    POSTLARK_START_SIGN_IN(m_signIn);
}

void TestOAuthSession::init()
{
    m_signIn.init();
    m_dir = std::make_unique<QTemporaryDir>();
    m_browser = std::make_unique<TestBrowser>();
}

void TestOAuthSession::cleanup()
{
    m_browser.reset();
    m_dir.reset();
    m_signIn.cleanup();
}

OAuthClient TestOAuthSession::client() const
{
    OAuthClient result;
    result.authorizationUrl = m_signIn.authorization.authorizationUrl();
    result.tokenUrl = m_signIn.authorization.tokenUrl();
    result.scope = QStringLiteral("mail offline_access");
    result.clientId = QStringLiteral("postlark-test-client");
    return result;
}

bool TestOAuthSession::waitForToken(ProgramRun& run)
{
    // Only signals that come after this line end the wait. If obtainToken() has already answered
    // inside its own call, this would wait 20 seconds and return false, so tests look at the spies
    // directly in those cases.
    const qsizetype before = run.readySpy.size() + run.failedSpy.size();
    if (!QTest::qWaitFor([&] { return run.readySpy.size() + run.failedSpy.size() > before; }, 20000))
        return false;
    // Looks at the whole run, not just the new signal: one old entry in failedSpy makes this false
    // even after a new ready(). Clear that spy first, or wait on readySpy alone.
    return run.readySpy.size() > 0 && run.failedSpy.isEmpty();
}

bool TestOAuthSession::statWithToken(const QString& token, QString* reply)
{
    TWait wait;
    wait.setInterval(100);
    TPop3Client pop3;
    pop3.setWait(&wait);
    pop3.setTimeOut(100);
    pop3.setHost(m_signIn.dovecotAddress());
    pop3.setCaFile(m_signIn.dovecot.caFile()); // for its STLS
    pop3.setUserName(QStringLiteral("tester"));
    pop3.setBearerToken(token);
    const bool ok = pop3.Stat();
    if (reply)
        *reply = pop3.LastResponse();
    pop3.Quit();
    return ok;
}

void TestOAuthSession::watchesWithTokensOnly()
{
    QString refreshToken;
    {
        ProgramRun run(m_dir->path(), *m_browser, client());
        // Nothing saved yet: the session asks for the sign-in and opens nothing.
        run.session.obtainToken();
        QCOMPARE(run.failedSpy.size(), 1);
        QCOMPARE(run.failedSpy.first().at(0).toString(), QStringLiteral("Please sign in with the provider."));
        QCOMPARE(run.failedSpy.first().at(1).toBool(), true);
        QCOMPARE(m_browser->opened, 0);
        run.failedSpy.clear();

        run.session.signIn();
        QVERIFY(waitForToken(run));
        QVERIFY(run.session.takeNotices().isEmpty());
        const QString first = run.readySpy.last().first().toString();
        // Saved only once the mail server took it.
        QVERIFY(!run.tokens.hasToken());
        QVERIFY(statWithToken(first));
        run.session.signInAccepted();
        QVERIFY(run.tokens.hasToken());

        // The server refuses the expired token; the session refreshes it.
        m_signIn.authorization.expireAccessTokens();
        QString reply;
        QVERIFY(!statWithToken(first, &reply));
        QCOMPARE(reply, QStringLiteral("-ERR [AUTH] Authentication failed."));
        run.session.tokenRefused();
        run.session.obtainToken();
        QVERIFY(waitForToken(run));
        const QString second = run.readySpy.last().first().toString();
        QVERIFY(second != first);
        QVERIFY(statWithToken(second));
        QCOMPARE(m_signIn.authorization.refreshes(), 1);
        refreshToken = m_signIn.authorization.lastRefreshToken();
    }
    // Kept only in its protected form.
    QFile file(m_dir->filePath(QStringLiteral("PLK_Postlark.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("\"OAuthRefreshToken\"=\"S1F:"));
    QVERIFY(!refreshToken.isEmpty() && !stored.contains(refreshToken.toLatin1()));

    // A restart: the saved sign-in gets a new access token without the browser.
    ProgramRun restarted(m_dir->path(), *m_browser, client());
    restarted.session.obtainToken();
    QVERIFY(waitForToken(restarted));
    QVERIFY(statWithToken(restarted.readySpy.last().first().toString()));
    QCOMPARE(m_browser->opened, 1);
}

void TestOAuthSession::refreshesBeforeTheTokenExpires()
{
    ProgramRun run(m_dir->path(), *m_browser, client());
    m_signIn.authorization.setAccessTokenLifetime(60);
    run.session.setRefreshMargin(120);
    run.session.signIn();
    QVERIFY(waitForToken(run));
    const int refreshes = m_signIn.authorization.refreshes();
    // Good for a minute, but inside the margin: refreshed before it is used.
    QVERIFY(!run.session.hasFreshToken());
    run.session.obtainToken();
    QVERIFY(waitForToken(run));
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);

    // Outside the margin the token at hand is used as it is.
    run.session.setRefreshMargin(10);
    QVERIFY(run.session.hasFreshToken());
    run.session.obtainToken();
    QCOMPARE(run.readySpy.size(), 3);
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes + 1);
}

void TestOAuthSession::revokedSignInAsksOnce()
{
    ProgramRun run(m_dir->path(), *m_browser, client());
    run.session.signIn();
    QVERIFY(waitForToken(run));
    m_signIn.authorization.expireAccessTokens();
    m_signIn.authorization.revokeRefreshTokens();
    run.session.tokenRefused();

    run.session.obtainToken();
    QVERIFY(!waitForToken(run));
    QCOMPARE(run.failedSpy.size(), 1);
    const QString text = run.failedSpy.first().at(0).toString();
    QCOMPARE(text,
             QStringLiteral("The provider no longer accepts the saved sign-in (invalid_grant). Please sign "
                            "in again."));
    QCOMPARE(run.failedSpy.first().at(1).toBool(), true);
    QVERIFY(run.store.readString(OAuthTokenStore::ValueName()).value_or(QString()).isEmpty());

    // Every later check fails quietly with the same words; no browser opens.
    for (int check = 0; check < 3; ++check)
        run.session.obtainToken();
    QCOMPARE(run.failedSpy.size(), 4);
    for (const QList<QVariant>& failure : std::as_const(run.failedSpy).mid(1)) {
        QCOMPARE(failure.at(0).toString(), text);
        QCOMPARE(failure.at(1).toBool(), false);
    }
    QCOMPARE(m_browser->opened, 1);

    // The user's new sign-in works again.
    run.session.signIn();
    QVERIFY(QTest::qWaitFor([&] { return run.readySpy.size() == 2; }, 20000));
    QVERIFY(statWithToken(run.readySpy.last().first().toString()));
    QCOMPARE(m_browser->opened, 2);
}

void TestOAuthSession::wrongAccountLeavesNothing()
{
    ProgramRun run(m_dir->path(), *m_browser, client());
    // The provider's page signs in another account than the mailbox's.
    m_signIn.authorization.setUser(QStringLiteral("someone-else"));
    const int refreshes = m_signIn.authorization.refreshes();
    run.session.signIn();
    QVERIFY(waitForToken(run));
    QString reply;
    QVERIFY(!statWithToken(run.readySpy.last().first().toString(), &reply));
    run.session.signInRefused();
    // Nothing kept, here or in the store: the next token needs a new sign-in.
    QVERIFY(!run.tokens.hasToken());
    QVERIFY(run.session.accessToken().isEmpty());
    run.session.obtainToken();
    QCOMPARE(run.failedSpy.size(), 1);
    QCOMPARE(run.failedSpy.last().at(1).toBool(), true);
    QCOMPARE(m_signIn.authorization.refreshes(), refreshes);
}

void TestOAuthSession::providersAsData_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("provider");
    QTest::newRow("gmail") << "pop.gmail.com"
                           << "Google";
    QTest::newRow("gmail with scheme and port") << "pop3s://pop.gmail.com:995"
                                                << "Google";
    QTest::newRow("office 365") << "outlook.office365.com:995"
                                << "Microsoft";
    QTest::newRow("upper case") << "OUTLOOK.OFFICE365.COM"
                                << "Microsoft";
    QTest::newRow("unknown") << "mail.example.org"
                             << "";
    // Starts with a known host name but belongs to another domain, so matching by prefix would be
    // wrong.
    QTest::newRow("look-alike") << "pop.gmail.com.example.org"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestOAuthSession::providersAsData()
{
    QFETCH(QString, address);
    const OAuthProvider* found = OAuthProviderForHost(address);
    // A null result becomes an empty name, which is what the unknown rows expect.
    QTEST(found ? found->name : QString(), "provider");
    for (const OAuthProvider& provider : OAuthProviders()) {
        QCOMPARE(provider.authorizationUrl.scheme(), QStringLiteral("https"));
        QCOMPARE(provider.tokenUrl.scheme(), QStringLiteral("https"));
        QVERIFY(!provider.scope.isEmpty());
        QVERIFY(provider.mechanism == QLatin1String("XOAUTH2") ||
                provider.mechanism == QLatin1String("OAUTHBEARER"));
    }
}

void TestOAuthSession::offlineAccessAsData_data()
{
    // What each provider needs to hand out a refresh token.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("scope"); // the settings window's, for a server the table does not know
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("Google") << "pop.gmail.com"
                            << ""
                            << "https://mail.google.com/"
                            << "access_type=offline&prompt=consent";
    QTest::newRow("Microsoft") << "outlook.office365.com"
                               << ""
                               << "https://outlook.office.com/POP.AccessAsUser.All offline_access"
                               << "";
    QTest::newRow("OpenID Connect") << "mail.example.org"
                                    << "openid  email"
                                    << "openid email offline_access"
                                    << "prompt=consent";
    QTest::newRow("OpenID Connect, offline_access given") << "mail.example.org"
                                                          << "offline_access openid"
                                                          << "offline_access openid"
                                                          << "prompt=consent";
    QTest::newRow("plain OAuth 2.0") << "mail.example.org"
                                     << "mail"
                                     << "mail"
                                     << "";
}

void TestOAuthSession::offlineAccessAsData()
{
    QFETCH(QString, address);
    QFETCH(QString, scope);
    const OAuthProvider* known = OAuthProviderForHost(address);
    const OAuthProvider& provider = known ? *known : OAuthOtherServer();
    bool offline = false;
    QTEST(OAuthScopeFor(provider, known ? known->scope : scope, &offline), "asked");
    QUrlQuery parameters;
    if (offline)
        for (const auto& [key, value] : provider.offlineParameters)
            parameters.addQueryItem(key, value);
    QTEST(parameters.toString(), "parameters");
    // The table's providers take the secret in the form; any other server
    // is asked with HTTP Basic first, as RFC 6749 prefers.
    QCOMPARE(provider.basicAuthentication, known == nullptr);
}

QTEST_MAIN(TestOAuthSession)
#include "tst_oauthsession.moc"

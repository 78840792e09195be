// OAuthSignIn against our own authorization server on loopback, with a test
// browser: the authorization code flow with PKCE, the refresh, and every way
// a sign-in can go wrong ending in one clear failure.

#include "oauthtestserver.h"
#include "platform/oauthsignin.h"
#include "testbrowser.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest/QTest>
#include <memory>

// Drives whole sign-ins through a test server and a test browser made anew for each row, and
// judges a run by the one succeeded or failed signal it ends with. init connects the parts and
// puts a spy on both signals; a test then bends the browser, the server or the client's data,
// starts signIn or refresh, and waits in waitForEnd. The declaration here lets a spy keep the
// tokens in a QVariant, from which the tests take them back with value().
Q_DECLARE_METATYPE(OAuthTokens)

class TestOAuthSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInGetsTokens_data();
    void signInGetsTokens();
    void failedSignIn_data();
    void failedSignIn();
    void refresh_data();
    void refresh();

private:
    OAuthClient client() const;
    // Runs until the one signal of the run; false if none or more came.
    bool waitForEnd();

    std::unique_ptr<OAuthTestServer> m_server;
    std::unique_ptr<TestBrowser> m_browser;
    std::unique_ptr<OAuthSignIn> m_signIn;
    // Both spies are read together by waitForEnd. A test that starts a second run has to empty
    // them first.
    std::unique_ptr<QSignalSpy> m_succeeded, m_failed;
};

void TestOAuthSignIn::initTestCase()
{
    // Registered before the first spy is made, so that the spies can record signal arguments of
    // these types.
    qRegisterMetaType<OAuthTokens>();
    qRegisterMetaType<OAuthSignIn::Failure>();
}

// Runs before each row, so counters such as opened and codeExchanges start afresh, and no fault
// set by one row reaches the next.
void TestOAuthSignIn::init()
{
    m_server = std::make_unique<OAuthTestServer>();
    QVERIFY(m_server->listen());
    m_browser = std::make_unique<TestBrowser>();
    m_signIn = std::make_unique<OAuthSignIn>();
    // The lambda looks up m_browser when it is called, so the browser has to be there for as long
    // as the sign-in may open it.
    m_signIn->setBrowserOpener([this](const QUrl& url) { return m_browser->open(url); });
    m_succeeded = std::make_unique<QSignalSpy>(m_signIn.get(), &OAuthSignIn::succeeded);
    m_failed = std::make_unique<QSignalSpy>(m_signIn.get(), &OAuthSignIn::failed);
}

// Takes things down in the reverse order of init: the spies before the object they watch, and the
// sign-in before the browser that its opener uses.
void TestOAuthSignIn::cleanup()
{
    m_succeeded.reset();
    m_failed.reset();
    m_signIn.reset();
    m_browser.reset();
    m_server.reset();
}

// Asks the running server for its addresses, so it can be called only after init. Tests get a copy
// and may change it before they sign in.
OAuthClient TestOAuthSignIn::client() const
{
    OAuthClient result;
    result.authorizationUrl = m_server->authorizationUrl();
    result.tokenUrl = m_server->tokenUrl();
    result.scope = QStringLiteral("mail offline_access");
    result.clientId = QStringLiteral("postlark-test-client");
    result.loginHint = QStringLiteral("tester@example.org");
    // Goes beyond what the flow itself needs; signInGetsTokens looks for it in the request that
    // the server received.
    result.authorizationParameters = {{QStringLiteral("prompt"), QStringLiteral("consent")}};
    return result;
}

// Gives the run 20 seconds for its first signal, then handles the events already waiting, so that
// a second signal close behind is counted too. One success and no failure makes 1 and passes; a
// success followed by a failure makes 2 and does not. The sign-in must also have stopped running.
bool TestOAuthSignIn::waitForEnd()
{
    if (!QTest::qWaitFor([this] { return !m_succeeded->isEmpty() || !m_failed->isEmpty(); }, 20000))
        return false;
    // Nothing more may follow.
    QCoreApplication::processEvents();
    return m_succeeded->size() + m_failed->size() == 1 && !m_signIn->isRunning();
}

void TestOAuthSignIn::signInGetsTokens_data()
{
    QTest::addColumn<bool>("asksForIcon");
    QTest::newRow("straight back") << false;
    QTest::newRow("the browser asks for its icon first") << true;
}

void TestOAuthSignIn::signInGetsTokens()
{
    QFETCH(bool, asksForIcon);
    m_browser->asksForIcon = asksForIcon;
    m_signIn->signIn(client());
    // Read before any event loop has run here, so the listener must have its address by the time
    // signIn() returns. The port changes from run to run, hence the comparison of the beginning
    // alone.
    QVERIFY(m_signIn->redirectUri().toString().startsWith(QLatin1String("http://127.0.0.1:")));
    QVERIFY(waitForEnd());
    // The condition in the message keeps first() from being called on an empty list when there was
    // no failure.
    QVERIFY2(m_failed->isEmpty(), m_failed->isEmpty() ? "" : qPrintable(m_failed->first().at(1).toString()));
    const auto tokens = m_succeeded->first().first().value<OAuthTokens>();
    QCOMPARE(m_server->userOf(tokens.accessToken), QStringLiteral("tester"));
    QVERIFY(!tokens.refreshToken.isEmpty());
    // The tokens are expected to last 3600 seconds. The time already spent on the run is taken
    // off, and up to 99 seconds of it are allowed: 3501 still passes, 3500 does not, and neither
    // does 3601.
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(tokens.expiresAt);
    QVERIFY2(left > 3500 && left <= 3600, qPrintable(QString::number(left)));
    QCOMPARE(m_browser->opened, 1);
    // A code may be spent once, so one sign-in must make exactly one exchange.
    QCOMPARE(m_server->codeExchanges(), 1);
    QVERIFY(m_browser->lastPage.contains("You may close this page."));
    // The redirect went to the loopback listener that the flow named.
    QCOMPARE(m_server->lastRedirect().host(), QStringLiteral("127.0.0.1"));
    // The client's own parameters went with the request.
    QCOMPARE(m_server->lastAuthorizeQuery().queryItemValue(QStringLiteral("prompt")),
             QStringLiteral("consent"));
}

void TestOAuthSignIn::failedSignIn_data()
{
    // Picks the branch in failedSignIn that brings the fault about; the row's name is for the
    // reader alone.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<OAuthSignIn::Failure>("failure");
    // The beginning of the message, not necessarily all of it.
    QTest::addColumn<QString>("text");

    using F = OAuthSignIn::Failure;
    QTest::newRow("no browser") << "no browser" << F::BrowserNotOpened
                                << "The browser could not be opened for the sign-in.";
    QTest::newRow("browser closed") << "closed" << F::NotCompleted
                                    << "The sign-in was not completed in the browser.";
    QTest::newRow("consent denied") << "denied" << F::Denied
                                    << "The provider did not grant access (access_denied).";
    QTest::newRow("wrong state") << "state" << F::StateMismatch
                                 << "The browser came back with the answer to another sign-in, so it was not "
                                    "accepted.";
    QTest::newRow("no state") << "no state" << F::StateMismatch
                              << "The browser came back with the answer to another sign-in, so it was not "
                                 "accepted.";
    QTest::newRow("replayed code") << "replay" << F::Refused
                                   << "The provider refused the sign-in (invalid_grant).";
    QTest::newRow("token endpoint stalls")
        << "stall" << F::EndpointDown
        << "The provider's token service could not be reached (no answer in time).";
    QTest::newRow("token endpoint sends garbage")
        << "garbage" << F::BadReply << "The provider's token service sent an answer without the tokens.";
    QTest::newRow("token endpoint in the clear")
        << "plain token" << F::Insecure
        << "The sign-in address http://198.51.100.7/token is not secure (https), so it is not used.";
    // A check that compared just the beginning of the host with "localhost" would let this one
    // through.
    QTest::newRow("a name that only begins like this machine's")
        << "look-alike" << F::Insecure
        << "The sign-in address http://localhost.example.org/token is not secure (https), so it is not used.";
    // The address used for this row also has the query ?x=1. The text goes on directly after
    // /authorize, so the message must leave the query out.
    QTest::newRow("authorization page in the clear")
        << "plain page" << F::Insecure
        << "The sign-in address http://192.0.2.10/authorize is not secure (https), so it is not used.";
    // Stops at the bracket, because what follows it is the reason for the failed connection, which
    // is not fixed here.
    QTest::newRow("token endpoint down")
        << "down" << F::EndpointDown << "The provider's token service could not be reached (";
}

void TestOAuthSignIn::failedSignIn()
{
    QFETCH(QString, fault);
    QFETCH(OAuthSignIn::Failure, failure);
    QFETCH(QString, text);
    OAuthClient target = client();
    // A forged answer is not the end: the wait runs out, and says what came.
    const bool waitRunsOut = fault == QLatin1String("closed") || fault == QLatin1String("state") ||
                             fault == QLatin1String("no state");
    // waitForEnd gives up after 20000 ms, so rows that end by the browser's wait running out get
    // 300 for it. The stalled token endpoint keeps the long first value and depends on the second,
    // 200, to end in time.
    m_signIn->setTimeouts(waitRunsOut ? 300 : 20000, 200);
    if (fault == QLatin1String("no browser")) {
        // Takes the place of the opener set in init, so the test browser is not asked at all.
        m_signIn->setBrowserOpener([](const QUrl&) { return false; });
    } else if (fault == QLatin1String("closed")) {
        m_browser->closedAtOnce = true;
    } else if (fault == QLatin1String("denied")) {
        m_server->setConsent(OAuthTestServer::Consent::Deny);
    } else if (fault == QLatin1String("state")) {
        m_browser->alterRedirect = [](QUrlQuery& query) {
            // Removed first, since adding alone would leave two values of the same name in the
            // query.
            query.removeAllQueryItems(QStringLiteral("state"));
            query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
        };
    } else if (fault == QLatin1String("no state")) {
        m_browser->alterRedirect = [](QUrlQuery& query) {
            query.removeAllQueryItems(QStringLiteral("state"));
        };
    } else if (fault == QLatin1String("replay")) {
        // A first sign-in spends its code; the second brings that code back.
        m_signIn->signIn(target);
        // The first run has to succeed, or there would be no spent code to bring back.
        QVERIFY(waitForEnd());
        QCOMPARE(m_succeeded->size(), 1);
        const QString spent = QUrlQuery(m_server->lastRedirect()).queryItemValue(QStringLiteral("code"));
        // Otherwise waitForEnd would find the first run's success and return at once.
        m_succeeded->clear();
        // The code is captured by value because the lambda runs after this block, and the local
        // variable with it, has ended.
        m_browser->alterRedirect = [spent](QUrlQuery& query) {
            query.removeAllQueryItems(QStringLiteral("code"));
            query.addQueryItem(QStringLiteral("code"), spent);
        };
    } else if (fault == QLatin1String("stall")) {
        m_server->setTokenFault(OAuthTestServer::TokenFault::Stall);
    } else if (fault == QLatin1String("garbage")) {
        m_server->setTokenFault(OAuthTestServer::TokenFault::Garbage);
    } else if (fault == QLatin1String("plain token")) {
        target.tokenUrl = QUrl(QStringLiteral("http://198.51.100.7/token"));
    } else if (fault == QLatin1String("look-alike")) {
        target.tokenUrl = QUrl(QStringLiteral("http://localhost.example.org/token"));
    } else if (fault == QLatin1String("plain page")) {
        target.authorizationUrl = QUrl(QStringLiteral("http://192.0.2.10/authorize?x=1"));
    } else if (fault == QLatin1String("down")) {
        // Port 0 asks the system for a free port. The server closes at the end of this block,
        // before signIn() below, so the address names a port where nothing listens. Being on
        // loopback, it is not turned down for plain http, and the row gets as far as the
        // connection.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        target.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
    }

    m_signIn->signIn(target);
    QVERIFY(waitForEnd());
    QCOMPARE(m_failed->size(), 1);
    QCOMPARE(m_failed->first().at(0).value<OAuthSignIn::Failure>(), failure);
    const QString told = m_failed->first().at(1).toString();
    QVERIFY2(told.startsWith(text), qPrintable(told));
    QVERIFY(m_succeeded->isEmpty());
    using F = OAuthSignIn::Failure;
    // These failures come before any request to the authorization page.
    if (failure == F::Insecure || failure == F::BrowserNotOpened)
        QCOMPARE(m_server->authorizeRequests(), 0);
    // An insecure address must be found before the browser is opened, not after.
    if (failure == F::Insecure)
        QCOMPARE(m_browser->opened, 0);
    // The loopback listener is gone with the run.
    QVERIFY(m_signIn->redirectUri().isEmpty());
}

void TestOAuthSignIn::refresh_data()
{
    QTest::addColumn<bool>("revoked");
    QTest::newRow("good refresh token") << false;
    QTest::newRow("revoked refresh token") << true;
}

void TestOAuthSignIn::refresh()
{
    QFETCH(bool, revoked);
    m_signIn->signIn(client());
    QVERIFY(waitForEnd());
    QCOMPARE(m_succeeded->size(), 1);
    // Takes the signal out of the spy as well, so that the next waitForEnd waits for the refresh.
    const auto first = m_succeeded->takeFirst().first().value<OAuthTokens>();
    // The access token from the sign-in is no longer good, so userOf() below can be satisfied just
    // by a new one.
    m_server->expireAccessTokens();
    if (revoked)
        m_server->revokeRefreshTokens();

    m_signIn->refresh(client(), first.refreshToken);
    QVERIFY(waitForEnd());
    // The one opening is that of the sign-in above.
    QCOMPARE(m_browser->opened, 1); // a refresh never opens the browser
    if (revoked) {
        // The same kind of failure as for a replayed code, but with a text that asks for a new
        // sign-in.
        QCOMPARE(m_failed->first().at(0).value<OAuthSignIn::Failure>(), OAuthSignIn::Failure::Refused);
        QCOMPARE(
            m_failed->first().at(1).toString(),
            QStringLiteral("The provider no longer accepts the saved sign-in (invalid_grant). Please sign in "
                           "again."));
        return;
    }
    QVERIFY(m_failed->isEmpty());
    const auto renewed = m_succeeded->first().first().value<OAuthTokens>();
    QVERIFY(renewed.accessToken != first.accessToken);
    QCOMPARE(m_server->userOf(renewed.accessToken), QStringLiteral("tester"));
    QCOMPARE(m_server->refreshes(), 1);
}

QTEST_MAIN(TestOAuthSignIn)
#include "tst_oauthsignin.moc"

// What a login attempt came to, as the login window acts on it: whether it
// logged in, whether a box of its own must tell the failure, and which field
// takes the focus, for each mix of what the error reports noted.

#include "watch/loginoutcome.h"

#include <QtTest/QTest>

namespace {
enum Noted
{
    Nothing = 0,
    AuthRefused = 1,
    NoConnection = 2,
    BadAddress = 4,
    ServerBusy = 8,
    SignInFailed = 16
};

LoginOutcome outcome(int noted, bool stoppedAtConnect, bool statSucceeded, const QString& lastResponse,
                     TPop3State state)
{
    LoginOutcome result;
    result.authRefused = noted & AuthRefused;
    result.noConnection = noted & NoConnection;
    result.badAddress = noted & BadAddress;
    result.serverBusy = noted & ServerBusy;
    result.signInFailed = noted & SignInFailed;
    result.stoppedAtConnect = stoppedAtConnect;
    result.statSucceeded = statSucceeded;
    result.reason = FailureReason::of(lastResponse, QString());
    result.stateAtFailure = state;
    return result;
}
} // namespace

class TestLoginOutcome : public QObject
{
    Q_OBJECT
private slots:
    void actedOnOnce_data();
    void actedOnOnce();
};

void TestLoginOutcome::actedOnOnce_data()
{
    using Focus = LoginOutcome::Focus;
    QTest::addColumn<int>("noted");
    QTest::addColumn<bool>("stoppedAtConnect");
    QTest::addColumn<bool>("statSucceeded");
    QTest::addColumn<QString>("lastResponse");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("untold");
    QTest::addColumn<Focus>("focus");
    const QString refused = QStringLiteral("-ERR no");

    QTest::newRow("logged in") << int(Nothing) << false << true << QStringLiteral("+OK 2 300")
                               << int(pop3Transaction) << true << false << Focus::AsReported;
    // No token from the provider: no connection was tried, and the sign-in
    // has told it and placed the focus.
    QTest::newRow("sign-in failed") << int(SignInFailed) << false << false << QString()
                                    << int(pop3Disconnected) << false << false << Focus::AsReported;
    // A connection failure a report told ends the attempt before STAT,
    // whatever else was noted.
    QTest::newRow("address told at connect") << int(BadAddress | AuthRefused) << true << false << refused
                                             << int(pop3Disconnected) << false << false << Focus::Address;
    // A refusal a report told ends even an attempt whose STAT went through;
    // the report has placed the focus.
    QTest::newRow("refusal, STAT answered") << int(AuthRefused) << false << true << QStringLiteral("+OK")
                                            << int(pop3Transaction) << false << false << Focus::AsReported;
    QTest::newRow("refusal, at PASS") << int(AuthRefused | ServerBusy) << false << false << refused
                                      << int(pop3WaitingPass) << false << false << Focus::AsReported;
    QTest::newRow("connection lost after connect")
        << int(NoConnection) << false << false << refused << int(pop3WaitingUser) << false << false
        << Focus::Address;
    QTest::newRow("server busy") << int(ServerBusy) << false << false << refused << int(pop3WaitingUser)
                                 << false << false << Focus::Password;
    // Failures in words the reports do not know: the window's own box, and
    // the field where the session stopped.
    QTest::newRow("untold, refused at USER") << int(Nothing) << false << false << refused
                                             << int(pop3WaitingUser) << false << true << Focus::UserId;
    QTest::newRow("untold, refused at PASS") << int(Nothing) << false << false << refused
                                             << int(pop3WaitingPass) << false << true << Focus::Password;
    QTest::newRow("untold, no answer") << int(Nothing) << false << false << QString() << int(pop3WaitingPass)
                                       << false << true << Focus::Address;
}

void TestLoginOutcome::actedOnOnce()
{
    QFETCH(int, noted);
    QFETCH(bool, stoppedAtConnect);
    QFETCH(bool, statSucceeded);
    QFETCH(QString, lastResponse);
    QFETCH(int, state);
    QFETCH(bool, loggedIn);
    QFETCH(bool, untold);
    QFETCH(LoginOutcome::Focus, focus);
    const LoginOutcome result =
        outcome(noted, stoppedAtConnect, statSucceeded, lastResponse, TPop3State(state));
    QCOMPARE(result.loggedIn(), loggedIn);
    QCOMPARE(result.untold(), untold);
    if (!loggedIn)
        QCOMPARE(result.focus(), focus);
}

QTEST_GUILESS_MAIN(TestLoginOutcome)
#include "tst_loginoutcome.moc"

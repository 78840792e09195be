/*
 * Brings up an authorization server and a Dovecot that checks tokens at it, and fits the program
 * to both. start() runs once and must succeed before the other methods are of use, since the
 * settings text and the client's setup take their address, port and certificate from the running
 * servers. init() and cleanup() bracket each test function with private folders.
 */
#include "signinfixture.h"

#include "testbrowser.h"

#include "app/oauthlogin.h"
#include "app/start.h"
#include "platform/oauthsignin.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "watch/mailboxwatch.h"

#include <QUrl>

// The authorization server listens first because Dovecot is given its introspection address before
// starting. The first step to fail sets m_error and ends the start.
bool SignInFixture::start()
{
    if (!authorization.listen()) {
        m_error = QStringLiteral("the authorization server does not listen");
        return false;
    }
    dovecot.addUser(QStringLiteral("tester"), password());
    dovecot.addUser(secondUser(), secondPassword());
    dovecot.setOAuth2Introspection(authorization.introspectionUrl().toString());
    if (!dovecot.start() ||
        dovecot
            .addMail(QStringLiteral("tester"),
                     "From: Ann <ann@example.org>\r\nSubject: Hello\r\n\r\nHello there.\r\n")
            .isEmpty() ||
        dovecot.addMail(secondUser(), "From: Bo <bo@example.org>\r\nSubject: Hi Kim\r\n\r\nHi.\r\n")
            .isEmpty()) {
        m_error = dovecot.errorString();
        return false;
    }
    return true;
}

// Needs a cleanup() since the last init(): the new environment is built before the old one is
// destroyed, and the old one's destructor would put its saved variables back over the new ones.
void SignInFixture::init()
{
    m_env = std::make_unique<SettingsTestEnv>();
    authorization.answerAsByDefault();
}

void SignInFixture::cleanup()
{
    m_env.reset();
}

QString SignInFixture::dovecotAddress() const
{
    return QStringLiteral("127.0.0.1:%1").arg(dovecot.port());
}

QByteArray SignInFixture::settingsText(const SignInSettings& settings) const
{
    // Changes only the host, so port and path still lead to the same server under another name.
    const auto on = [&settings](QUrl url) {
        url.setHost(QString::fromLatin1(settings.endpointHost));
        return url.toEncoded();
    };
    const QString address = settings.address.isEmpty() ? dovecotAddress() : settings.address;
    QByteArray text = "[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"
                      "\"LastIP\"=\"" +
                      address.toUtf8() +
                      "\"\n"
                      "\"MailAccountName\"=\"tester\"\n"
                      "\"OAuthSignIn\"=\"True\"\n"
                      "\"OAuthScope\"=\"" +
                      settings.scope + "\"\n";
    if (settings.clientId)
        text += "\"OAuthClientId\"=\"postlark-test-client\"\n";
    if (settings.endpoints)
        text += "\"OAuthAuthorizationUrl\"=\"" + on(authorization.authorizationUrl()) +
                "\"\n\"OAuthTokenUrl\"=\"" + on(authorization.tokenUrl()) + "\"\n";
    return text;
}

void SignInFixture::prepare(TStart& start, TestBrowser& browser, QStringList* trace) const
{
    // Dovecot answers a refused login after about two seconds.
    start.Wait1->setInterval(100);
    start.watch().client().setTimeOut(50);
    start.watch().client().setCaFile(dovecot.caFile()); // for its STLS
    start.oauthLogin()->signIn().setBrowserOpener([&browser](const QUrl& url) { return browser.open(url); });
    start.oauthLogin()->signIn().setTimeouts(10000, 2000);
    if (!trace)
        return;
    // The handler already set is kept and called after each line is recorded. Both browser and
    // trace are held by reference, so they must outlive the client's use of them.
    const auto display = start.watch().client().OnDisplay;
    start.watch().client().OnDisplay = [display, trace](QObject* sender, const QString& line) {
        trace->append(line);
        display(sender, line);
    };
}

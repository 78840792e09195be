// The tests' authorization server run on its own, as the README tries it
// out: a background server, and its commands given by a second invocation.

#include "toolrun.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest/QTest>

namespace {

// The server program's second invocation, which hands a command to the first.
ToolRun runServerCommand(const QStringList& arguments)
{
    // A crash or a time-out comes back as exit code -1, so the 1 that the tests compare with is
    // the program's own answer.
    return runProgram(QStringLiteral(OAUTH_TEST_SERVER), arguments);
}

// Sends the form and turns the event loop for up to 10 seconds until the reply is finished. The
// HTTP status is not looked at: a refusal's body is returned like any other, and after a time-out
// the result is whatever has arrived, so callers judge by the JSON they find in it.
QByteArray post(QNetworkAccessManager& network, const QString& url, const QUrlQuery& form)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    // The reply is deleted only once control is back in the event loop, so it can still be read on
    // the next line.
    reply->deleteLater();
    return reply->readAll();
}

} // namespace

class TestOAuthTestServer : public QObject
{
    Q_OBJECT
private slots:
    void commandsReachTheBackgroundServer();
    void commandWithoutServerFails();
};

void TestOAuthTestServer::commandsReachTheBackgroundServer()
{
    QTemporaryDir dir;
    // A path in a fresh folder keeps this server apart from others that run at the same time.
    const QString control = dir.filePath(QStringLiteral("control"));
    QProcess server;
    // Nothing ever comes on its standard input, as for a background job.
    server.setStandardInputFile(QProcess::nullDevice());
    server.start(QStringLiteral(OAUTH_TEST_SERVER), {QStringLiteral("--control"), control});
    QHash<QString, QString> printed;
    // The server prints NAME=value lines. AUTHORIZE, TOKEN and INTROSPECT are looked up later as
    // well, so they have to be printed before CLIENT_ID or arrive together with it. If only part
    // of a line has come, the inner loop takes nothing and the next wait goes on.
    while (!printed.contains(QStringLiteral("CLIENT_ID"))) {
        QVERIFY(server.waitForReadyRead(10000) || server.canReadLine());
        while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            printed.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        }
    }

    // A sign-in as the program makes it: the authorize page's code, then tokens.
    QNetworkAccessManager network;
    // PKCE asks for a verifier of 43 to 128 characters; this one has 64.
    const QByteArray verifier(64, 'v');
    QUrl authorize(printed.value(QStringLiteral("AUTHORIZE")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), printed.value(QStringLiteral("CLIENT_ID")));
    query.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:9/back"));
    // The S256 challenge is the verifier's SHA-256 in unpadded base64url: 32 bytes become 43
    // characters.
    query.addQueryItem(
        QStringLiteral("code_challenge"),
        QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("s"));
    authorize.setQuery(query);
    QNetworkRequest request(authorize);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* page = network.get(request);
    QSignalSpy pageDone(page, &QNetworkReply::finished);
    QVERIFY(pageDone.wait(10000));
    page->deleteLater();
    const QString code = QUrlQuery(page->header(QNetworkRequest::LocationHeader).toUrl())
                             .queryItemValue(QStringLiteral("code"));
    QVERIFY(!code.isEmpty());

    QUrlQuery exchange;
    exchange.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    exchange.addQueryItem(QStringLiteral("client_id"), printed.value(QStringLiteral("CLIENT_ID")));
    exchange.addQueryItem(QStringLiteral("code"), code);
    // OAuth wants the same redirect_uri here as in the authorize request.
    exchange.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:9/back"));
    exchange.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    const QJsonObject tokens =
        QJsonDocument::fromJson(post(network, printed.value(QStringLiteral("TOKEN")), exchange)).object();
    const QString access = tokens.value(QStringLiteral("access_token")).toString();
    const QString refresh = tokens.value(QStringLiteral("refresh_token")).toString();
    QVERIFY(!access.isEmpty());
    QVERIFY(!refresh.isEmpty());

    // Asks about the first access token, even after refreshed() has been given newer ones. A reply
    // without usable JSON also counts as false.
    const auto active = [&] {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("token"), access);
        return QJsonDocument::fromJson(post(network, printed.value(QStringLiteral("INTROSPECT")), form))
            .object()
            .value(QStringLiteral("active"))
            .toBool();
    };
    // Sends the first refresh token each time, so the server has to accept it more than once until
    // it is revoked.
    const auto refreshed = [&] {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        form.addQueryItem(QStringLiteral("client_id"), printed.value(QStringLiteral("CLIENT_ID")));
        form.addQueryItem(QStringLiteral("refresh_token"), refresh);
        return QJsonDocument::fromJson(post(network, printed.value(QStringLiteral("TOKEN")), form))
            .object()
            .contains(QStringLiteral("access_token"));
    };
    // Both must hold before the commands run; otherwise the later refusals would prove nothing
    // about expire and revoke.
    QVERIFY(active());
    QVERIFY(refreshed());

    const ToolRun expire = runServerCommand({QStringLiteral("--control"), control, QStringLiteral("expire")});
    QCOMPARE(expire.exitCode, 0);
    QCOMPARE(expire.out, QByteArray("every access token issued so far is refused now\n"));
    QVERIFY(!active());
    // Expiring touches access tokens alone: the refresh token still brings a new one.
    QVERIFY(refreshed());

    const ToolRun revoke = runServerCommand({QStringLiteral("--control"), control, QStringLiteral("revoke")});
    QCOMPARE(revoke.exitCode, 0);
    QVERIFY(!refreshed());

    // A second server on the same control socket is refused; the first one
    // keeps serving.
    const ToolRun second = runServerCommand({QStringLiteral("--control"), control});
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains("another server already takes commands"), second.err.constData());
    QCOMPARE(server.state(), QProcess::Running);

    // The server has to end on SIGTERM within 10 seconds; its exit code is not compared.
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

void TestOAuthTestServer::commandWithoutServerFails()
{
    // The folder is new and empty, so nothing can be listening at the control path.
    QTemporaryDir dir;
    const ToolRun run = runServerCommand(
        {QStringLiteral("--control"), dir.filePath(QStringLiteral("control")), QStringLiteral("expire")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("oauth-test-server: no server answers at "), run.err.constData());
}

// Signals and network replies need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(TestOAuthTestServer)
#include "tst_oauthtestserver.moc"

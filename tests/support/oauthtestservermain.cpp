// The tests' authorization server on its own, for trying the sign-in by hand.
//
//   oauth-test-server [--lifetime SECONDS] [--control SOCKET]
//       prints its endpoints and serves until it is stopped; it never reads
//       its standard input, so it runs as a background job (&) too. With
//       --lifetime it tells that lifetime for its access tokens.
//   oauth-test-server [--control SOCKET] expire | revoke
//       tells the running server to end every access token ("expire") or
//       every refresh token ("revoke") issued so far.
//
// The two meet at a local socket of the user's own, by default
// $XDG_RUNTIME_DIR/postlark-oauth-test-server.
#include "oauthtestserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

const QStringList kCommands{QStringLiteral("expire"), QStringLiteral("revoke")};

QString defaultControlPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/postlark-oauth-test-server-%1").arg(::getuid());
}

QString optionValue(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

void fail(const QString& text)
{
    std::fprintf(stderr, "oauth-test-server: %s\n", qPrintable(text));
}

// Hands command to the server that listens at controlPath and prints its answer.
int sendCommand(const QString& controlPath, const QString& command)
{
    QLocalSocket socket;
    socket.connectToServer(controlPath);
    if (!socket.waitForConnected(3000)) {
        fail(QStringLiteral("no server answers at %1 (%2)").arg(controlPath, socket.errorString()));
        return 1;
    }
    socket.write(command.toUtf8() + '\n');
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    if (!answer.startsWith("ok ")) {
        fail(QStringLiteral("the server did not take %1").arg(command));
        return 1;
    }
    std::fputs(answer.mid(3).constData(), stdout);
    return 0;
}

// Starts listening for commands at controlPath; a socket left behind by a
// server that was killed is taken over, a live server's is not (a listen
// with socket options would replace it unasked).
bool listenForCommands(QLocalServer& control, const QString& controlPath)
{
    QLocalSocket probe;
    probe.connectToServer(controlPath);
    if (probe.waitForConnected(1000)) {
        fail(QStringLiteral("another server already takes commands at %1 (--control names another)")
                 .arg(controlPath));
        return false;
    }
    QLocalServer::removeServer(controlPath);
    control.setSocketOptions(QLocalServer::UserAccessOption);
    if (control.listen(controlPath))
        return true;
    fail(QStringLiteral("cannot take commands at %1: %2").arg(controlPath, control.errorString()));
    return false;
}

void takeCommand(OAuthTestServer& server, QLocalSocket* client)
{
    if (!client->canReadLine())
        return;
    const QByteArray command = client->readLine().trimmed();
    QByteArray answer;
    if (command == "expire") {
        server.expireAccessTokens();
        answer = "ok every access token issued so far is refused now\n";
    } else if (command == "revoke") {
        server.revokeRefreshTokens();
        answer = "ok every refresh token issued so far is refused now\n";
    } else {
        answer = "unknown command\n";
    }
    std::fprintf(stderr, "oauth-test-server: %s\n", command.constData());
    client->write(answer);
    client->disconnectFromServer();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QString controlPath = optionValue(arguments, QStringLiteral("--control"));
    if (controlPath.isEmpty())
        controlPath = defaultControlPath();
    for (const QString& command : kCommands) {
        if (arguments.contains(command))
            return sendCommand(controlPath, command);
    }

    OAuthTestServer server;
    const QString lifetime = optionValue(arguments, QStringLiteral("--lifetime"));
    if (!lifetime.isEmpty())
        server.setAccessTokenLifetime(lifetime.toInt());
    if (!server.listen()) {
        fail(QStringLiteral("cannot listen on 127.0.0.1"));
        return 1;
    }
    QLocalServer control;
    if (!listenForCommands(control, controlPath))
        return 1;
    QObject::connect(&control, &QLocalServer::newConnection, &app, [&] {
        while (QLocalSocket* client = control.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client,
                             [&server, client] { takeCommand(server, client); });
        }
    });

    QTextStream out(stdout);
    out << "AUTHORIZE=" << server.authorizationUrl().toString() << '\n'
        << "TOKEN=" << server.tokenUrl().toString() << '\n'
        << "INTROSPECT=" << server.introspectionUrl().toString() << '\n'
        << "CLIENT_ID=postlark-test-client\n";
    out.flush();
    return app.exec();
}

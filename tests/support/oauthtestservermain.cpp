// The tests' authorization server on its own, for trying the sign-in by
// hand: prints its endpoints and serves until it is stopped. With
// --lifetime SECONDS it tells that lifetime for its access tokens; a line
// "expire" on standard input ends every access token issued so far, and
// "revoke" every refresh token.
#include "oauthtestserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    OAuthTestServer server;
    const QStringList arguments = app.arguments();
    const qsizetype lifetime = arguments.indexOf(QStringLiteral("--lifetime"));
    if (lifetime > 0 && lifetime + 1 < arguments.size())
        server.setAccessTokenLifetime(arguments.at(lifetime + 1).toInt());
    if (!server.listen()) {
        std::fprintf(stderr, "oauth-test-server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    QTextStream out(stdout);
    out << "AUTHORIZE=" << server.authorizationUrl().toString() << '\n'
        << "TOKEN=" << server.tokenUrl().toString() << '\n'
        << "INTROSPECT=" << server.introspectionUrl().toString() << '\n'
        << "CLIENT_ID=postlark-test-client\n";
    out.flush();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char bytes[256] = {};
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        // One read may bring several lines.
        for (const QByteArray& line : QByteArray(bytes, got).split('\n')) {
            const QByteArray command = line.trimmed();
            if (command == "expire")
                server.expireAccessTokens();
            else if (command == "revoke")
                server.revokeRefreshTokens();
            else
                continue;
            std::fprintf(stderr, "oauth-test-server: %s\n", command.constData());
        }
    });
    return app.exec();
}

// test-dns-server: the tests' DNS server (TestDnsServer) as a program of its
// own, for the real-window test in a network of its own:
//   test-dns-server [--listen ADDRESS] [--srv NAME PRIORITY WEIGHT PORT TARGET]...
//                   [--a NAME ADDRESS]... [--mx NAME PREFERENCE EXCHANGE]...
// It listens on ADDRESS (127.0.0.1 unless given) port 53, prints "ready"
// once it does, and answers until it is ended by a signal.

#include "testdnsserver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    TestDnsServer server;
    QHostAddress listen(QHostAddress::LocalHost);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const auto need = [&](qsizetype count) {
            if (i + count >= args.size()) {
                std::fprintf(stderr, "test-dns-server: %s needs %d values\n", qPrintable(args[i]),
                             int(count));
                std::exit(2);
            }
        };
        if (args[i] == QLatin1String("--listen")) {
            need(1);
            listen = QHostAddress(args[++i]);
        } else if (args[i] == QLatin1String("--srv")) {
            need(5);
            server.addSrv(args[i + 1], args[i + 2].toUShort(), args[i + 3].toUShort(), args[i + 4].toUShort(),
                          args[i + 5]);
            i += 5;
        } else if (args[i] == QLatin1String("--a")) {
            need(2);
            server.addA(args[i + 1], QHostAddress(args[i + 2]));
            i += 2;
        } else if (args[i] == QLatin1String("--mx")) {
            need(3);
            server.addMx(args[i + 1], args[i + 2].toUShort(), args[i + 3]);
            i += 3;
        } else {
            std::fprintf(stderr, "test-dns-server: unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (!server.listen(listen)) {
        std::fprintf(stderr, "test-dns-server: cannot listen on %s port 53\n", qPrintable(listen.toString()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

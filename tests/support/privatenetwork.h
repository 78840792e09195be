// PrivateNetwork: runs a test process in a network of its own, with a resolver of the test's own.
#pragma once

#include <QString>

// Moves this process into network and mount namespaces of its own (as root,
// or else inside a user namespace of its own): its only network is a
// loopback interface, so no packet, and no name query, can leave the
// machine, and fixed ports such as 53, 443 or 995 are free for the test's
// servers. /etc/resolv.conf is replaced, for this process alone, by one that
// sends every query to 127.0.0.1 port 53, where the test's TestDnsServer
// answers, with a one-second time-out and one try.
//
// Must run first thing in main(), while the process has one thread.
namespace PrivateNetwork {
bool enter(QString* error);
}

// A test main() like QTEST_MAIN's whose process runs in a private network.
#define POSTLARK_TEST_MAIN_IN_PRIVATE_NETWORK(Application, TestObject)                                       \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QString networkError;                                                                                \
        if (!PrivateNetwork::enter(&networkError)) {                                                         \
            fprintf(stderr, "No network of the test's own: %s\n", qPrintable(networkError));                 \
            return 1;                                                                                        \
        }                                                                                                    \
        Application app(argc, argv);                                                                         \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

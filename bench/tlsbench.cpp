/*
 * Measures what checks over STLS cost in time and in bytes. One client runs them all through a
 * local counting proxy set up with the account's port; the first check is kept apart as the
 * yardstick, and the later ones are reduced to medians and compared with it.
 */
#include "tlsbench.h"

#include "countingproxy.h"
#include "report.h"

#include "platform/wait.h"
#include "pop3/pop3client.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

bool benchTlsChecks(const Account& account, const QString& caFile, int checks, const QString& server)
{
    CountingProxy proxy(quint16(account.port), nullptr);
    TWait wait;
    TPop3Client pop;
    pop.setWait(&wait);
    pop.setTimeOut(15);
    pop.setCaFile(caFile);
    pop.setHost(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    pop.setUserName(account.user);
    pop.setPassWord(account.password);

    Samples time, bytes;
    std::int64_t firstTime = 0, firstBytes = 0;
    // Runs checks + 1 times: with checks = 20, round 0 gives the first figures and rounds 1 to 20
    // the samples.
    for (int i = 0; i <= checks; ++i) {
        proxy.reset();
        QElapsedTimer clock;
        clock.start();
        // Encrypted() is part of the chain, so a connection left in plain text counts as a failed
        // check, not a cheap one.
        const bool ok = pop.Connect() && pop.Encrypted() && pop.Stat() && pop.Uidl(pop.MsgCount());
        // Runs after a failed step too, and before the clock and the byte count are read, so both
        // figures include the sign-off.
        pop.Quit();
        const std::int64_t ns = clock.nsecsElapsed();
        if (!ok) {
            std::fprintf(stderr, "bench: a check with STLS failed: %s\n",
                         qPrintable(pop.ErrorMessage().isEmpty() ? pop.LastResponse() : pop.ErrorMessage()));
            return false;
        }
        if (i == 0) {
            firstTime = ns;
            firstBytes = proxy.bytes();
            continue;
        }
        time.add(ns);
        bytes.add(proxy.bytes());
    }
    printRow(
        QStringLiteral("Check of an unchanged mailbox with STLS (STAT, UIDL of the last mail), the first "
                       "of one client"),
        QStringLiteral("%1, %2 bytes").arg(ms(double(firstTime))).arg(firstBytes));
    const double share = bytes.median() / double(firstBytes);
    printRow(QStringLiteral("The same, Dovecot with %1: each later check of the client, %2 checks")
                 .arg(server)
                 .arg(checks),
             QStringLiteral("median %1, %2 bytes (%3% of the first)")
                 .arg(ms(time.median()))
                 .arg(bytes.median(), 0, 'f', 0)
                 .arg(100 * share, 0, 'f', 0),
             QStringLiteral("fewer bytes than the first where the server resumes TLS sessions"),
             pop.SessionResumed() ? QStringLiteral("met: resumed")
                                  : QStringLiteral("not resumed: a full handshake every check"));
    return true;
}

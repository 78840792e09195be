/*
 * Measures what checking a mailbox costs at several sizes and prints a row for each figure with
 * its target and verdict. For each size two program instances log in to the same account: one
 * straight to the server, whose steps are timed, and one through the counting relay, whose bytes
 * and connections are read. The steps build on each other: login, full pass, settling, unchanged
 * checks, then mails added one at a time, so both instances must have caught up before the next
 * step starts. A failed step prints its reason and ends the run with false; a missed target is
 * only printed.
 */
#include "identitybench.h"

#include "countingproxy.h"
#include "passbench.h"
#include "report.h"

#include "app/newmailannouncer.h"
#include "app/start.h"
#include "dovecotfixture.h"
#include "watch/mailboxwatch.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The result is false every time, so a caller can give the reason and leave in one return
// statement.
bool fail(const QString& what)
{
    std::fprintf(stderr, "bench: %s\n", qPrintable(what));
    return false;
}

// CPU time of this thread: the client's own work, the server runs apart.
std::int64_t threadCpuNanoseconds()
{
    // This clock stands still while the thread waits for a reply. The relay is served on this same
    // thread, so its work would be counted too if the timed sessions went through it.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString bytesText(std::int64_t bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The header of a mail as the server sends it in a TOP reply: each line
// ended by CR LF, and the blank line after them.
std::int64_t headerBytesOf(const QByteArray& mail)
{
    // The mail is stored with bare LF, so each line end counts once more for its CR, and the blank
    // line adds 2. For "A: b\n\nhi" end is 4, the header kept is "A: b\n" with 5 bytes, and the
    // result is 5 + 1 + 2 = 8, the length of "A: b\r\n\r\n".
    const qsizetype end = mail.indexOf("\n\n");
    const QByteArray header = mail.left(end + 1);
    return header.size() + header.count('\n') + 2;
}

// Median of runs of one timed step; false when a run failed.
template <typename Step> bool median(int runs, Samples& samples, Step step)
{
    // Only fills samples; the caller takes the median from them. A failed step ends the runs at
    // once, and its reason stays with the object the step ran on.
    for (int i = 0; i < runs; ++i) {
        std::int64_t ns = 0;
        if (!step(ns))
            return false;
        samples.add(ns);
    }
    return true;
}

// The rows of one mailbox of mails mails.
bool benchMailbox(DovecotFixture& dovecot, int mails)
{
    constexpr int Rounds = 3;
    constexpr int Checks = 50;
    const Account account{dovecot.port(), bigUser(mails), QStringLiteral("pw-") + bigUser(mails)};
    // Declared before the instances that connect through it, so it is destroyed after them.
    CountingProxy proxy(quint16(dovecot.port()), nullptr);
    const Account relayed{proxy.port(), account.user, account.password};

    // The first login with every mail waiting: its time, and through the
    // relay, its bytes and its connections (each one a login). Times are
    // taken without the relay, bytes through it.
    PassBench bench(account);
    std::int64_t firstLogin = 0;
    if (!bench.logIn(firstLogin))
        return fail(bench.error());
    // Above the most mails a pass takes the program reads no listing and
    // tells new mail by the count (with the id of the last mail announced):
    // the rows say so, and their figures are what it does then.
    const bool byIds = bench.checkedByIds();
    // The two sides must differ: up to and including MaxMailsPerPass mails the check goes by ids,
    // from one mail more it goes by the count. Equal sides mean that the wrong rule was used, and
    // the figures would then stand under the wrong label.
    if (byIds == (mails > MailboxWatch::MaxMailsPerPass))
        return fail(byIds ? QStringLiteral("the check used UIDL above the count rule's threshold")
                          : QStringLiteral("the check did not use UIDL"));
    const QString byCount = byIds ? QString()
                                  : QStringLiteral(" (checked by the count: no listing above %1 mails)")
                                        .arg(MailboxWatch::MaxMailsPerPass);
    PassBench counted(relayed);
    // The counters start from zero here and are read right after the login, before any later step
    // can add to them.
    proxy.reset();
    if (!counted.logIn())
        return fail(counted.error());
    const std::int64_t loginBytes = proxy.bytes();
    const int loginConnections = proxy.connections();
    printRow(
        QStringLiteral("First login with %1 mails waiting (no boxes)").arg(mails) + byCount,
        QStringLiteral("%1, %2, %3 logins").arg(ms(firstLogin), bytesText(loginBytes)).arg(loginConnections),
        QStringLiteral("at most 2 logins"),
        loginConnections <= 2 ? QStringLiteral("met")
                              : QStringLiteral("missed: %1 logins").arg(loginConnections));

    // The pass over every mail, all new again.
    Samples pass;
    // The row count is dropped here because pass() has already compared it with the number it
    // expects.
    if (!median(Rounds, pass, [&](std::int64_t& ns) {
            int rows = 0;
            return bench.pass(ns, rows);
        }))
        return fail(bench.error());
    // A mailbox above the limit is listed only in part by one pass, and the row then says how many
    // mails its time covers. The 10 s target applies from 10,000 mails; smaller sizes leave target
    // and verdict empty.
    const int listed = std::min(mails, NewMailAnnouncer::MaxMailsPerPass);
    printRow(QStringLiteral("Pop-up pass over %1 new mails with no boxes (check included), median of %2")
                     .arg(mails)
                     .arg(Rounds) +
                 (listed < mails ? QStringLiteral(" (a pass lists %1; the next check goes on)").arg(listed)
                                 : QString()),
             ms(pass.median()), mails >= 10000 ? QStringLiteral("under 10 s") : QString(),
             mails >= 10000 ? verdictAtMost(pass.median() / 1e9, 10.0) : QString());

    // Every mail listed, as after the checks that follow a big first login.
    if (!bench.settle())
        return fail(bench.error());
    // The relayed instance has to catch up as well. Otherwise its next check would still fetch
    // waiting mails, and the bytes of an unchanged check would include them.
    if (!counted.settle())
        return fail(counted.error());

    // The unchanged mailbox: the program's check against the count-only one,
    // in turns; the client's CPU time of each beside.
    CheckBench countOnly(account), countedOnly(relayed);
    Samples checkNow, checkBefore, cpuNow, cpuBefore, listing, plain, cpuListing, cpuPlain, floorListing,
        floorPlain;
    // Sixty rounds run and the first ten are dropped, which leaves the 50 samples that the rows
    // name. Each round runs every kind of session once, so a slow spell of the machine falls on
    // all of them rather than on one.
    for (int i = 0; i < Checks + 10; ++i) {
        std::int64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        const std::int64_t cpu0 = threadCpuNanoseconds();
        if (!bench.check(a))
            return fail(bench.error());
        // Each reading closes one step and opens the next, so no other step may be put between two
        // readings. The floor sessions come after the last one and have no CPU figure.
        const std::int64_t cpu1 = threadCpuNanoseconds();
        if (!countOnly.programCheck(b))
            return fail(countOnly.lastError());
        const std::int64_t cpu2 = threadCpuNanoseconds();
        if (!countOnly.uidlCheck(true, c))
            return fail(countOnly.lastError());
        const std::int64_t cpu3 = threadCpuNanoseconds();
        if (!countOnly.uidlCheck(false, d))
            return fail(countOnly.lastError());
        const std::int64_t cpu4 = threadCpuNanoseconds();
        if (!countOnly.floorUidlCheck(true, e) || !countOnly.floorUidlCheck(false, f))
            return fail(countOnly.lastError());
        if (i >= 10) { // the first ones warm the server's processes
            checkNow.add(a);
            checkBefore.add(b);
            cpuNow.add(cpu1 - cpu0);
            cpuBefore.add(cpu2 - cpu1);
            listing.add(c);
            plain.add(d);
            cpuListing.add(cpu3 - cpu2);
            cpuPlain.add(cpu4 - cpu3);
            floorListing.add(e);
            floorPlain.add(f);
        }
    }
    // Bytes of one of each: the relay is the same in both.
    proxy.reset();
    // The calls need somewhere to put their time, but it is not used for the relayed sessions: the
    // relay's own work would be part of it.
    std::int64_t ns = 0;
    if (!counted.check(ns))
        return fail(counted.error());
    const std::int64_t bytesNow = proxy.bytes();
    proxy.reset();
    if (!countedOnly.programCheck(ns))
        return fail(countedOnly.lastError());
    const std::int64_t bytesBefore = proxy.bytes();
    proxy.reset();
    if (!countedOnly.uidlCheck(true, ns))
        return fail(countedOnly.lastError());
    const std::int64_t bytesListing = proxy.bytes();

    const double timeRatio = checkNow.median() / checkBefore.median();
    const double bytesRatio = double(bytesNow) / double(bytesBefore);
    // The time is tested first, so when both limits are missed the verdict is about the time,
    // while both ratios are still printed before it. With 1.05x time and 1.30x bytes the verdict
    // compares 1.30 with 1.2.
    printRow(
        QStringLiteral("Check of an unchanged %1-mail mailbox (%2), %3 checks")
            .arg(mails)
            .arg(byIds ? QStringLiteral("STAT, UIDL of the last mail")
                       : QStringLiteral("STAT, UIDL of the last mail announced: by the count above %1 mails")
                             .arg(MailboxWatch::MaxMailsPerPass))
            .arg(Checks),
        QStringLiteral("median %1, client CPU %2, %3; the count-only check: %4, client CPU %5, %6")
            .arg(ms(checkNow.median()), ms(cpuNow.median()), bytesText(bytesNow), ms(checkBefore.median()),
                 ms(cpuBefore.median()), bytesText(bytesBefore)),
        QStringLiteral("within 1.1x of the count-only check in time, 1.2x in bytes"),
        QStringLiteral("%1x time, %2x bytes: ").arg(timeRatio, 0, 'f', 2).arg(bytesRatio, 0, 'f', 2) +
            (timeRatio <= 1.1 && bytesRatio <= 1.2 ? QStringLiteral("met")
             : timeRatio > 1.1                     ? verdictAtMost(timeRatio, 1.1)
                                                   : verdictAtMost(bytesRatio, 1.2)));
    // Taking away the session without the listing leaves the cost of the listing itself. With
    // medians of 30 ms and 12 ms the extra is 18 ms; against a count-only check of 20 ms that is
    // 0.9, within the limit of 1.0.
    const double extra = listing.median() - plain.median();
    printRow(QStringLiteral(
                 "The whole UIDL listing of %1 mails (a session with it against one without), %2 sessions")
                     .arg(mails)
                     .arg(Checks) +
                 (byIds ? QString()
                        : QStringLiteral(
                              "; at this size the program reads it only after mails went below the last "
                              "one announced, and keeps none of its ids")),
             QStringLiteral("%1 more (%2 in all, %3), client CPU %4 more (%5 in all); the raw-socket floor: "
                            "%6 more (%7 in all)")
                 .arg(ms(extra), ms(listing.median()), bytesText(bytesListing),
                      ms(cpuListing.median() - cpuPlain.median()), ms(cpuListing.median()),
                      ms(floorListing.median() - floorPlain.median()), ms(floorListing.median())),
             QStringLiteral("at most one count-only check (%1)").arg(ms(checkBefore.median())),
             verdictAtMost(extra / checkBefore.median(), 1.0));

    // One new mail at a time: its check and pass, in bytes and connections.
    Samples newTime;
    std::int64_t newBytes = 0;
    int newConnections = 0;
    std::int64_t headerBytes = 0;
    for (int i = 0; i < Rounds; ++i) {
        // The mailbox starts with mails numbered from 1 to mails, and each round adds one, so the
        // new mail's number is also the row count expected after it. From 10 mails, the first
        // round adds mail 11 and expects 11 rows.
        const QByteArray mail = benchmarkMail(mails + 1 + i);
        // Overwritten in each round. The numbers only grow, so the last header is at least as long
        // as those before it.
        headerBytes = headerBytesOf(mail);
        if (dovecot.addMail(account.user, mail).isEmpty())
            return fail(dovecot.errorString());
        proxy.reset();
        if (!counted.check(ns))
            return fail(counted.error());
        newBytes = std::max(newBytes, proxy.bytes());
        newConnections = std::max(newConnections, proxy.connections());
        // Both instances check in every round; one that skipped a mail would fail the row
        // comparison below.
        if (!bench.check(ns))
            return fail(bench.error());
        newTime.add(ns);
        if (bench.rows() != mails + 1 + i || counted.rows() != mails + 1 + i)
            return fail(QStringLiteral("the new mail has no row (%1 rows)").arg(bench.rows()));
        const int number = mails + 1 + i;
        if (!bench.listsOnce(number, QStringLiteral("sender%1@example.org").arg(number),
                             QStringLiteral("Benchmark mail number %1").arg(number)))
            return fail(QStringLiteral("mail %1 is not listed once with its sender and subject").arg(number));
    }
    // The largest byte count of the rounds is held against this. With 700 bytes for an unchanged
    // check and a header of 200, the bound is 2 * 900 = 1800. It is judged only when a single
    // connection was used.
    const std::int64_t bound = 2 * (bytesNow + headerBytes);
    printRow(
        QStringLiteral("One new mail in a %1-mail mailbox (its check and pass), most of %2")
                .arg(mails)
                .arg(Rounds) +
            byCount,
        QStringLiteral("median %1, %2, %3 connections; its header: %4")
            .arg(ms(newTime.median()), bytesText(newBytes))
            .arg(newConnections)
            .arg(bytesText(headerBytes)),
        QStringLiteral("one connection, at most 2x (unchanged check + header): %1").arg(bytesText(bound)),
        newConnections == 1 ? verdictAtMost(double(newBytes), double(bound))
                            : QStringLiteral("missed: %1 connections").arg(newConnections));
    return true;
}

} // namespace

// benchMailbox() looks for this sender and subject in the summary, and headerBytesOf() counts on
// the bare LF line ends, so a change here has to be followed there.
QByteArray benchmarkMail(int number)
{
    return "From: Sender " + QByteArray::number(number) + " <sender" + QByteArray::number(number) +
           "@example.org>\nTo: Bench <bench@localhost>\nSubject: Benchmark mail number " +
           QByteArray::number(number) + "\nDate: Sun, 20 Dec 2026 20:00:00 +0000\nMessage-ID: <" +
           QByteArray::number(number) + "@bench.localhost>\n\nA short body of a mail.\n";
}

// Each size leaves its account with three mails more than its name says, so the account has to be
// filled afresh before the same size can be measured again.
bool benchIdentity(DovecotFixture& dovecot, const QList<int>& bigMails, const Account& login, int loginMails)
{
    for (const int mails : bigMails) {
        if (!benchMailbox(dovecot, mails))
            return false;
    }

    // A first login with mails waiting beside the pass as it once was.
    constexpr int Rounds = 3;
    Samples loginNow, loginBefore;
    for (int i = 0; i < Rounds; ++i) {
        // A new instance with its own settings directory in each round, so that no login profits
        // from what an earlier one remembered.
        PassBench bench(login);
        std::int64_t ns = 0;
        if (!bench.logIn(ns))
            return fail(bench.error());
        loginNow.add(ns);
        CheckBench before(login);
        if (!before.sessionPerMailPass(loginMails, ns))
            return fail(before.lastError());
        loginBefore.add(ns);
    }
    // Only the present login is judged; the figure for a connection per mail stands beside it for
    // comparison.
    printRow(QStringLiteral("First login with %1 mails waiting (no boxes), median of %2")
                 .arg(loginMails)
                 .arg(Rounds),
             QStringLiteral("%1; a connection per mail as before: %2")
                 .arg(ms(loginNow.median()), ms(loginBefore.median())),
             QStringLiteral("under 1 s"), verdictAtMost(loginNow.median() / 1e9, 1.0));
    return true;
}

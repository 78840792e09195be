// Postlark's benchmarks: prints one Markdown table of figures with their
// goals. scripts/bench.sh builds it in Release and adds the figures of the
// program running in a real tray.
//
//   postlark_bench [--checks N] [--passes R] [--pass-mails 10,100,1000]
//                  [--rows 1000,10000,100000] [--click-rounds 5]
//                  [--settings-values 9828,39312] [--big-mails 10,10000,100000]
//                  [--login-mails 200] [--tool-runs 30] [--tls-checks 20]
//                  [--pop3-tool PATH] [--curl PATH]
//                  [--only check,tool,pass,summary,settings,identity,stls]
#include "checkbench.h"
#include "commandlinebench.h"
#include "identitybench.h"
#include "passbench.h"
#include "report.h"
#include "settingsbench.h"
#include "summarybench.h"
#include "tlsbench.h"

#include "dovecotfixture.h"
#include "platform/guiapplication.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Order and repeats are kept, and the growth rows compare neighbours in this order. Empty parts
// are dropped, so "10,,100" gives 10 and 100; a part that is not a number becomes 0, as toInt
// returns on failure.
QList<int> numbers(const QString& list)
{
    QList<int> values;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts))
        values << item.trimmed().toInt();
    return values;
}

// Each mail count has a mailbox of its own, so 1000 gives the user "pass1000". main creates the
// account and benchPasses logs in to it, and both build the name here and the password as "pw-"
// plus that name; change one and the login fails.
QString userFor(int mails)
{
    return QStringLiteral("pass%1").arg(mails);
}

// Full checks against the local Dovecot: the program's client and the floor,
// taken in turns so that both see the same server.
bool benchChecks(const Account& account, int checks)
{
    CheckBench bench(account);
    Samples program, floor, capa;
    // The 20 warm-up rounds come on top of the count asked for: 300 checks make 320 rounds and 300
    // samples.
    for (int i = 0; i < checks + 20; ++i) {
        std::int64_t a = 0, b = 0, c = 0;
        // A single failed check ends the section before a row is printed, so no median comes from
        // a partly failed series.
        if (!bench.programCheck(a) || !bench.floorCheck(b, &c)) {
            std::fprintf(stderr, "bench: a check failed: %s\n", qPrintable(bench.lastError()));
            return false;
        }
        if (i >= 20) { // the first ones warm the server's processes
            program.add(a);
            floor.add(b);
            capa.add(c);
        }
    }
    const QString n = QString::number(checks);
    // The two absolute rows carry no goal, since they depend on the machine; the ratio below is
    // what gets judged.
    printRow(
        QStringLiteral("Full check (connect, greeting, CAPA, USER, PASS, STAT, QUIT), Postlark, %1 checks")
            .arg(n),
        QStringLiteral("median %1, p95 %2").arg(ms(program.median()), ms(program.p95())));
    printRow(QStringLiteral("Full check, raw blocking socket floor, %1 checks").arg(n),
             QStringLiteral("median %1, p95 %2").arg(ms(floor.median()), ms(floor.p95())));
    // Both medians are in nanoseconds, so the unit cancels out. The p95 ratio is shown beside it
    // but has no part in the verdict: 1.15x in the median passes even when the p95 ratio is
    // higher.
    const double ratio = program.median() / floor.median();
    const double ratio95 = program.p95() / floor.p95();
    printRow(QStringLiteral("Full check: Postlark / floor"),
             QStringLiteral("%1x (median), %2x (p95)").arg(ratio, 0, 'f', 2).arg(ratio95, 0, 'f', 2),
             QStringLiteral("within 1.2x"), verdictAtMost(ratio, 1.2));
    // The exchange is timed inside the floor's check, so its share is taken of the floor's median
    // and not of the program's. With 0.2 ms of a 1 ms check it reads 20.0%.
    printRow(QStringLiteral("The CAPA exchange every connection makes (within the floor's check), %1 checks")
                 .arg(n),
             QStringLiteral("median %1, p95 %2 (%3% of a check)")
                 .arg(ms(capa.median()), ms(capa.p95()))
                 .arg(100 * capa.median() / floor.median(), 0, 'f', 1));
    return true;
}

// One whole check from the command line, as a user runs it: postlark-pop3
// and curl's POP3 client in turns, each a new process with the password on
// its standard input. curl logs in with AUTH PLAIN (two round trips, as USER
// and PASS are) and asks STAT instead of LIST. With caFile, both take STLS
// and trust that authority, as with a real server.
bool benchCommandLine(const Account& account, int runs, const QString& tool, const QString& curl,
                      const QString& caFile = QString())
{
    // Either path can be empty by default: the tool's when the build defines no
    // POSTLARK_POP3_TOOL, curl's when findExecutable finds none on the PATH.
    if (tool.isEmpty() || curl.isEmpty()) {
        std::fprintf(stderr,
                     "bench: the command-line check needs postlark-pop3 and curl (--pop3-tool, --curl)\n");
        return false;
    }
    // The authority's path is also the switch: an empty one means plain POP3 for both programs, so
    // they cannot end up in different modes.
    const bool stls = !caFile.isEmpty();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(account.port);
    QStringList toolArguments;
    if (stls)
        toolArguments << QStringLiteral("--cafile") << caFile << QStringLiteral("--stls");
    toolArguments << address << account.user;
    // The password goes through standard input and so stays out of the argument list, which other
    // processes can read. The newline ends it.
    const QByteArray toolInput = account.password.toUtf8() + '\n';
    // "-K -" makes curl read its options from standard input, where curlInput supplies the user
    // line; "-s" turns off the progress meter.
    QStringList curlArguments{QStringLiteral("-s"), QStringLiteral("-K"), QStringLiteral("-")};
    // With --ssl-reqd curl fails when the connection cannot be upgraded, instead of going on in
    // plain text and giving a figure without TLS.
    if (stls)
        curlArguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << caFile;
    // STAT is answered in one line, and "-I" tells curl to expect no body after it. Without that,
    // curl would wait for a multi-line answer that does not come.
    curlArguments << QStringLiteral("-X") << QStringLiteral("STAT") << QStringLiteral("-I")
                  << QStringLiteral("pop3://%1/").arg(address);
    // This is a line of curl's config syntax. Within the quotes a backslash or a quote has a
    // special meaning and nothing is escaped here, so the account's name and password must contain
    // neither.
    const QByteArray curlInput =
        "user = \"" + account.user.toUtf8() + ':' + account.password.toUtf8() + "\"\n";

    constexpr int WarmUp = 3;
    Samples toolTime, curlTime;
    long toolPeak = 0, curlPeak = 0;
    // With 30 runs there are 33 rounds, and a round starts both programs twice: once for the time
    // and once for the memory.
    for (int i = 0; i < runs + WarmUp; ++i) {
        CommandRun a, b;
        long toolKib = 0, curlKib = 0;
        QString error;
        // Memory is measured in runs of its own, so that measuring it adds nothing to the wall
        // time. The chain stops at the first failure, which leaves that failure's text in error.
        if (!runCommand(tool, toolArguments, toolInput, a, error) ||
            !runCommand(curl, curlArguments, curlInput, b, error) ||
            !peakResidentKiB(tool, toolArguments, toolInput, toolKib, error) ||
            !peakResidentKiB(curl, curlArguments, curlInput, curlKib, error)) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
            return false;
        }
        // The memory figures of these rounds are dropped along with the times.
        if (i < WarmUp) // the first ones fill the page cache and warm the server
            continue;
        toolTime.add(a.wallNanoseconds);
        curlTime.add(b.wallNanoseconds);
        // Times are summed up by their median, but memory by its highest run, because the limit
        // below is on the peak.
        toolPeak = std::max(toolPeak, toolKib);
        curlPeak = std::max(curlPeak, curlKib);
    }
    // 5120 KiB is shown as "5.0 MiB"; the cast keeps the fraction that a division of whole numbers
    // would lose.
    auto mib = [](long kib) { return QStringLiteral("%1 MiB").arg(double(kib) / 1024, 0, 'f', 1); };
    // Two titles are needed: this one lists the steps and starts the row of each program, while
    // the shorter one below starts the rows that compare the two.
    const QString what =
        stls ? QStringLiteral("One check from the command line with STLS (greeting, CAPA, "
                              "STLS, login, STAT, QUIT), ")
             : QStringLiteral("One check from the command line (greeting, CAPA, login, STAT, QUIT), ");
    const QString pair = stls ? QStringLiteral("One check from the command line with STLS")
                              : QStringLiteral("One check from the command line");
    printRow(what + QStringLiteral("postlark-pop3, %1 runs").arg(runs),
             QStringLiteral("median %1, p95 %2, peak %3")
                 .arg(ms(toolTime.median()), ms(toolTime.p95()), mib(toolPeak)));
    printRow(what + QStringLiteral("curl, %1 runs").arg(runs),
             QStringLiteral("median %1, p95 %2, peak %3")
                 .arg(ms(curlTime.median()), ms(curlTime.p95()), mib(curlPeak)));
    const double ratio = toolTime.median() / curlTime.median();
    printRow(pair + QStringLiteral(": postlark-pop3 / curl"),
             QStringLiteral("%1x (median wall time)").arg(ratio, 0, 'f', 2), QStringLiteral("at most 1.1x"),
             verdictAtMost(ratio, 1.1));
    // The verdict is taken in MiB to match the goal's text, so the limit of 16 stands for 16384
    // KiB. curl's peak is there for comparison and is not judged.
    printRow(pair + QStringLiteral(": postlark-pop3's peak resident memory"),
             QStringLiteral("%1 (curl: %2)").arg(mib(toolPeak), mib(curlPeak)),
             QStringLiteral("at most 16 MiB"), verdictAtMost(double(toolPeak) / 1024, 16));
    return true;
}

// The pop-up pass over N mails against N single checks of the same mailbox.
bool benchPasses(int port, const QList<int>& sizes, int passes)
{
    // The map sorts by mail count, so the growth row finds the smallest and the largest mailbox at
    // its two ends whatever order the sizes were given in.
    std::map<int, double> perMail, perCheck;
    for (const int mails : sizes) {
        // The same name and password that main gave the server for this size; the mailbox must
        // already hold that many mails.
        const Account account{port, userFor(mails), QStringLiteral("pw-") + userFor(mails)};
        PassBench bench(account);
        if (!bench.logIn()) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(bench.error()));
            return false;
        }
        Samples pass;
        for (int i = 0; i < passes; ++i) {
            std::int64_t ns = 0;
            int rows = 0;
            if (!bench.pass(ns, rows)) {
                std::fprintf(stderr, "bench: %s\n", qPrintable(bench.error()));
                return false;
            }
            pass.add(ns);
        }
        // The comparison logs in to the same mailbox as the pass, so the server's cost of opening
        // a mailbox of this size is on both sides of the ratio.
        CheckBench checks(account);
        Samples nChecks;
        for (int i = 0; i < passes; ++i) {
            // One sample is the sum of as many checks as there are mails, repeated once per pass.
            // For 1000 mails and 3 passes that is 3000 logins, which makes this the slow part of
            // the section.
            std::int64_t total = 0;
            for (int m = 0; m < mails; ++m) {
                std::int64_t ns = 0;
                if (!checks.programCheck(ns)) {
                    std::fprintf(stderr, "bench: a check failed: %s\n", qPrintable(checks.lastError()));
                    return false;
                }
                total += ns;
            }
            nChecks.add(total);
        }
        // Dividing by the mail count makes mailboxes of different sizes comparable in the growth
        // row. A size must be above zero for this.
        perMail[mails] = pass.median() / mails;
        perCheck[mails] = nChecks.median() / mails;
        // Both medians cover the same number of mails, so a pass of 120 ms against checks of 100
        // ms in all gives 1.20x and stays within 1.3x.
        const double ratio = pass.median() / nChecks.median();
        printRow(QStringLiteral(
                     "Pop-up pass over %1 new mails (its check included; boxes, beeps off), median of %2")
                     .arg(mails)
                     .arg(passes),
                 QStringLiteral("%1 in all, %2 per mail; %3 single checks: %4")
                     .arg(ms(pass.median()), ms(pass.median() / mails), QString::number(mails),
                          ms(nChecks.median())),
                 QStringLiteral("within 1.3x of N checks"),
                 QStringLiteral("%1x: ").arg(ratio, 0, 'f', 2) + verdictAtMost(ratio, 1.3));
    }
    // The map holds a repeated size once, so this asks for two different sizes, not just two
    // entries in the list.
    if (perMail.size() >= 2) {
        // The server's own cost of a login grows with the mailbox: the pass
        // is linear when its time per mail grows no more than a check's.
        const int small = perMail.begin()->first, large = perMail.rbegin()->first;
        // If the pass takes 1.5 times as long per mail in the large mailbox and a check 1.25 times
        // as long, the pass's own growth is 1.5 / 1.25 = 1.2, within the limit of 1.3.
        const double growth = perMail[large] / perMail[small];
        const double serverGrowth = perCheck[large] / perCheck[small];
        printRow(QStringLiteral("Pop-up pass: time per mail at %1 mails / at %2 mails").arg(large).arg(small),
                 QStringLiteral("%1x; a single check on the same mailboxes: %2x; the pass's own growth: %3x")
                     .arg(growth, 0, 'f', 2)
                     .arg(serverGrowth, 0, 'f', 2)
                     .arg(growth / serverGrowth, 0, 'f', 2),
                 QStringLiteral("linear (own growth about 1x)"), verdictAtMost(growth / serverGrowth, 1.3));
    }
    return true;
}

// Needs no mail server. The sizes are measured in the order given and kept, because the second
// loop compares each one with the one before it.
void benchSummary(const QList<int>& rowCounts, int clickRounds)
{
    QList<SummaryFigures> all;
    for (const int rows : rowCounts) {
        const SummaryFigures f = measureSummary(rows, clickRounds);
        all << f;
        // ms() is given nanoseconds everywhere, hence the factor of 1e6 on a figure in
        // milliseconds. 10,000 comparisons for 1000 rows would show as 10.0 per row.
        printRow(QStringLiteral("AddMail of %1 rows into a sorted summary").arg(rows),
                 QStringLiteral("%1 in all, %2 us per row, %3 comparisons per row")
                     .arg(ms(f.addTotalMs * 1e6))
                     .arg(f.addPerRowUs, 0, 'f', 1)
                     .arg(double(f.addComparisons) / rows, 0, 'f', 1));
        QStringList clicks;
        // The slowest column decides the verdict, so one slow sort cannot hide behind three fast
        // ones.
        double slowest = 0;
        for (const double click : f.clickMs) {
            clicks << QString::number(click, 'f', 1);
            slowest = std::max(slowest, click);
        }
        // The 100 ms goal is set for 10,000 rows and no other size; the other sizes leave the goal
        // and the verdict blank.
        const bool goalRows = rows == 10000;
        printRow(
            QStringLiteral("Header click with %1 rows (median click per column No., From, Subject, Size; ms)")
                .arg(rows),
            clicks.join(QStringLiteral(" / ")), goalRows ? QStringLiteral("under 100 ms") : QString(),
            goalRows ? verdictAtMost(slowest, 100) : QString());
    }
    // Starts at the second size, so a single size prints no growth row.
    for (qsizetype i = 1; i < all.size(); ++i) {
        const SummaryFigures& a = all[i - 1];
        const SummaryFigures& b = all[i];
        auto slowest = [](const SummaryFigures& f) {
            // The result is dereferenced at once, so clickMs must hold at least one column.
            return *std::max_element(f.clickMs.begin(), f.clickMs.end());
        };
        const double n = double(b.rows) / a.rows;
        // From 1000 to 10,000 rows n is 10 and the logarithms grow by 4/3, which gives 13.3; from
        // 10,000 to 100,000 it is 10 times 5/4, or 12.5. The base of the logarithm cancels out.
        // The smaller size must be above 1, as log(1) is zero.
        const double nlogn = n * std::log(double(b.rows)) / std::log(double(a.rows));
        const double clickGrowth = slowest(b) / slowest(a);
        const double addGrowth = b.addTotalMs / a.addTotalMs;
        // The worse of the two growths is judged, with half as much again allowed for noise: at
        // 13.3 the limit is about 20.
        printRow(QStringLiteral("Growth from %1 to %2 rows (n log n: %3x)")
                     .arg(a.rows)
                     .arg(b.rows)
                     .arg(nlogn, 0, 'f', 1),
                 QStringLiteral("click %1x, AddMail in all %2x")
                     .arg(clickGrowth, 0, 'f', 1)
                     .arg(addGrowth, 0, 'f', 1),
                 QStringLiteral("n log n"), verdictAtMost(std::max(clickGrowth, addGrowth), nlogn * 1.5));
    }
}

// Reading a settings file of many values: the 1 MB case (39,312 history
// entries) and a quarter of it, to see the growth.
void benchSettings(const QList<int>& counts)
{
    QList<SettingsFigures> all;
    for (const int values : counts) {
        const SettingsFigures f = measureSettingsRead(values, 5);
        all << f;
        // A negative openMs marks a file that was not read whole. It is reported as failed before
        // verdictAtMost sees it, since a negative number lies below any limit. Files under 39,312
        // values get neither goal nor verdict.
        printRow(QStringLiteral("Settings file of %1 values (%2 KB) read at start-up")
                     .arg(values)
                     .arg(f.bytes / 1024),
                 f.openMs < 0 ? QStringLiteral("not read whole") : ms(f.openMs * 1e6),
                 values >= 39312 ? QStringLiteral("under 1 s") : QString(),
                 values >= 39312 ? (f.openMs < 0 ? QStringLiteral("failed") : verdictAtMost(f.openMs, 1000))
                                 : QString());
    }
    for (qsizetype i = 1; i < all.size(); ++i) {
        // The cast keeps the fraction of the ratio. 9828 to 39,312 values is 4.0, so a growth of
        // up to 6.0 passes as linear.
        const double n = double(all[i].values) / all[i - 1].values;
        const double growth = all[i].openMs / all[i - 1].openMs;
        printRow(QStringLiteral("Settings read, growth from %1 to %2 values (linear: %3x)")
                     .arg(all[i - 1].values)
                     .arg(all[i].values)
                     .arg(n, 0, 'f', 1),
                 QStringLiteral("%1x").arg(growth, 0, 'f', 1), QStringLiteral("linear"),
                 verdictAtMost(growth, n * 1.5));
    }
}

} // namespace

// Sections that need no server run first, then the servers are configured, started and filled, and
// then the sections that log in are timed. A failure returns 1 at once and skips the sections
// after it; rows printed before it stand.
int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin as it is built. The
    // offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("checks"), QStringLiteral("Full checks to time."), QStringLiteral("n"),
                      QStringLiteral("300")});
    parser.addOption({QStringLiteral("passes"), QStringLiteral("Passes per mail count."), QStringLiteral("n"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("pass-mails"), QStringLiteral("Mail counts of the passes."),
                      QStringLiteral("list"), QStringLiteral("10,100,1000")});
    parser.addOption({QStringLiteral("rows"), QStringLiteral("Summary sizes."), QStringLiteral("list"),
                      QStringLiteral("1000,10000,100000")});
    parser.addOption({QStringLiteral("click-rounds"), QStringLiteral("Clicks per column and direction."),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("settings-values"), QStringLiteral("Values of the settings files."),
                      QStringLiteral("list"), QStringLiteral("9828,39312")});
    parser.addOption({QStringLiteral("big-mails"), QStringLiteral("Mails of the big mailboxes."),
                      QStringLiteral("list"), QStringLiteral("10,10000,100000")});
    parser.addOption({QStringLiteral("login-mails"), QStringLiteral("Mails waiting at the timed login."),
                      QStringLiteral("n"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("tool-runs"), QStringLiteral("Command-line checks per program."),
                      QStringLiteral("n"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("tls-checks"), QStringLiteral("Checks with STLS after the first."),
                      QStringLiteral("n"), QStringLiteral("20")});
#ifdef POSTLARK_POP3_TOOL
    // The build can pass the path of the tool it made as a string literal. Otherwise the default
    // is empty and the path has to come from --pop3-tool.
    const QString builtTool = QStringLiteral(POSTLARK_POP3_TOOL);
#else
    const QString builtTool;
#endif
    parser.addOption({QStringLiteral("pop3-tool"), QStringLiteral("The postlark-pop3 to time."),
                      QStringLiteral("path"), builtTool});
    parser.addOption({QStringLiteral("curl"), QStringLiteral("The curl to time it against."),
                      QStringLiteral("path"), QStandardPaths::findExecutable(QStringLiteral("curl"))});
    parser.addOption({QStringLiteral("only"),
                      QStringLiteral("Sections: check, tool, pass, summary, settings, identity, stls."),
                      QStringLiteral("list"),
                      QStringLiteral("check,tool,pass,summary,settings,identity,stls")});
    parser.addHelpOption();
    // Ends the program by itself after --help or on an unknown option, so the code below sees
    // arguments that parsed.
    parser.process(app);
    // Names are compared exactly and, unlike the numbers, are not trimmed: write "check,tool"
    // without a space.
    const QStringList only = parser.value(QStringLiteral("only")).split(u',');
    const QList<int> passMails = numbers(parser.value(QStringLiteral("pass-mails")));

    // Runs ahead of the Dovecot test below, so these figures can be had on a machine without the
    // server.
    if (only.contains(QStringLiteral("settings")))
        benchSettings(numbers(parser.value(QStringLiteral("settings-values"))));
    if (only.contains(QStringLiteral("summary")))
        benchSummary(numbers(parser.value(QStringLiteral("rows"))),
                     parser.value(QStringLiteral("click-rounds")).toInt());

    const bool identity = only.contains(QStringLiteral("identity"));
    const QList<int> bigMails = numbers(parser.value(QStringLiteral("big-mails")));
    const int loginMails = parser.value(QStringLiteral("login-mails")).toInt();
    const bool tool = only.contains(QStringLiteral("tool"));
    const bool stls = only.contains(QStringLiteral("stls"));
    // With nothing left that needs a server, the program ends here as a success and builds no
    // fixture.
    if (!only.contains(QStringLiteral("check")) && !tool && !only.contains(QStringLiteral("pass")) &&
        !identity && !stls)
        return 0;
    if (!DovecotFixture::isAvailable()) {
        std::fprintf(stderr, "bench: /usr/sbin/dovecot is not installed\n");
        return 1;
    }
    // Plain POP3 without STLS, as every figure here was taken: the clients'
    // own work, not a TLS handshake.
    DovecotFixture dovecot;
    // The setup and the users are settled before start().
    dovecot.setSetup(DovecotFixture::Setup::NoTls);
    dovecot.addUser(QStringLiteral("check"), QStringLiteral("pw-check"));
    for (const int mails : passMails)
        dovecot.addUser(userFor(mails), QStringLiteral("pw-") + userFor(mails));
    // The port is not known until the server has started, so it stays 0 here. This value just
    // carries the name and password; benchIdentity gets a new Account with the real port.
    const Account login{0, QStringLiteral("login"), QStringLiteral("pw-login")};
    if (identity) {
        for (const int mails : bigMails)
            dovecot.addUser(bigUser(mails), QStringLiteral("pw-") + bigUser(mails));
        dovecot.addUser(login.user, login.password);
    }
    if (!dovecot.start()) {
        std::fprintf(stderr, "bench: Dovecot did not start: %s\n", qPrintable(dovecot.errorString()));
        return 1;
    }
    // Two as real servers are set up, with STLS offered, for the figures of
    // the TLS connection: Dovecot's default of a login process per
    // connection, and one process for all, which can resume TLS sessions.
    DovecotFixture tlsDovecot, tlsResuming;
    tlsResuming.setLoginProcessesKept(true);
    // Both servers get their user in any case but are started when stls was asked for; the later
    // uses of them sit behind the same condition.
    for (DovecotFixture* server : {&tlsDovecot, &tlsResuming}) {
        server->addUser(QStringLiteral("check"), QStringLiteral("pw-check"));
        if (stls && !server->start()) {
            std::fprintf(stderr, "bench: Dovecot with STLS did not start: %s\n",
                         qPrintable(server->errorString()));
            return 1;
        }
    }
    // A mail that did not land would make every figure of its mailbox wrong.
    // Written straight into the mailbox and numbered once: a numbering per
    // mail made 10,000 mails take minutes.
    auto addMails = [](DovecotFixture& server, const QString& user, int count) {
        // Mails are numbered from 1, and the whole list is built in memory before it is handed
        // over, so the server's mailbox is written in one call.
        QList<QByteArray> mails;
        mails.reserve(count);
        for (int i = 1; i <= count; ++i)
            mails << benchmarkMail(i);
        if (!server.addMails(user, mails)) {
            std::fprintf(stderr, "bench: the mails for %s were not added: %s\n", qPrintable(user),
                         qPrintable(server.errorString()));
            return false;
        }
        return true;
    };
    QElapsedTimer setUp;
    setUp.start();
    // The same five mails on each server in use keep the plain and the STLS figures comparable:
    // the STAT answer covers a mailbox of equal size.
    if (!addMails(dovecot, QStringLiteral("check"), 5) ||
        (stls && (!addMails(tlsDovecot, QStringLiteral("check"), 5) ||
                  !addMails(tlsResuming, QStringLiteral("check"), 5))))
        return 1;
    // The mailbox must hold exactly the number in its name, because benchPasses divides by that
    // number to get the time per mail.
    for (const int mails : passMails) {
        if (!addMails(dovecot, userFor(mails), mails))
            return 1;
    }
    if (identity) {
        for (const int mails : bigMails) {
            if (!addMails(dovecot, bigUser(mails), mails))
                return 1;
        }
        if (!addMails(dovecot, login.user, loginMails))
            return 1;
    }
    std::fprintf(stderr, "bench: the mailboxes were filled in %.1f s\n", double(setUp.elapsed()) / 1000);

    if (only.contains(QStringLiteral("check")) &&
        !benchChecks({dovecot.port(), QStringLiteral("check"), QStringLiteral("pw-check")},
                     parser.value(QStringLiteral("checks")).toInt()))
        return 1;
    if (tool &&
        !benchCommandLine({dovecot.port(), QStringLiteral("check"), QStringLiteral("pw-check")},
                          parser.value(QStringLiteral("tool-runs")).toInt(),
                          parser.value(QStringLiteral("pop3-tool")), parser.value(QStringLiteral("curl"))))
        return 1;
    // Harmless when stls was not asked for: the account is built but handed to nothing.
    const Account tlsCheck{tlsDovecot.port(), QStringLiteral("check"), QStringLiteral("pw-check")};
    // The command-line programs are timed against the first server alone, since each run is a new
    // process. The repeated checks run against both servers, so their rows show what the login
    // process setting changes.
    if (stls &&
        (!benchCommandLine(tlsCheck, parser.value(QStringLiteral("tool-runs")).toInt(),
                           parser.value(QStringLiteral("pop3-tool")), parser.value(QStringLiteral("curl")),
                           tlsDovecot.caFile()) ||
         !benchTlsChecks(tlsCheck, tlsDovecot.caFile(), parser.value(QStringLiteral("tls-checks")).toInt(),
                         QStringLiteral("a login process per connection")) ||
         !benchTlsChecks({tlsResuming.port(), QStringLiteral("check"), QStringLiteral("pw-check")},
                         tlsResuming.caFile(), parser.value(QStringLiteral("tls-checks")).toInt(),
                         QStringLiteral("one login process for all"))))
        return 1;
    if (only.contains(QStringLiteral("pass")) &&
        !benchPasses(dovecot.port(), passMails, parser.value(QStringLiteral("passes")).toInt()))
        return 1;
    // Uses two kinds of mailbox on the plain server: the big ones filled by size, and the login
    // one holding loginMails mails, the count passed along here.
    if (identity &&
        !benchIdentity(dovecot, bigMails, {dovecot.port(), login.user, login.password}, loginMails))
        return 1;
    return 0;
}

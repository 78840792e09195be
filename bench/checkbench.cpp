#include "checkbench.h"

#include "rawpop3check.h"

#include "platform/wait.h"
#include "pop3/pop3client.h"

#include <QElapsedTimer>
#include <cstdlib>

CheckBench::CheckBench(const Account& account) : m_account(account), m_wait(std::make_unique<TWait>()) {}

// Defined here because the header merely declares TWait, and unique_ptr needs the full type to
// delete it.
CheckBench::~CheckBench() = default;

bool CheckBench::programCheck(std::int64_t& nanoseconds)
{
    // A client per check, as cheap as the program's reuse of one: the client
    // is created once in the program, so its construction stays outside.
    TPop3Client pop;
    pop.setWait(m_wait.get());
    pop.setTimeOut(15);
    pop.setHost(QStringLiteral("127.0.0.1:%1").arg(m_account.port));
    pop.setUserName(m_account.user);
    pop.setPassWord(m_account.password);
    QElapsedTimer clock;
    clock.start();
    const bool ok = pop.Connect() && pop.Stat();
    // QUIT is sent and timed after a failure too, and its own outcome does not count.
    pop.Quit();
    nanoseconds = clock.nsecsElapsed();
    // Without a message from the client, the server's last reply is the explanation.
    if (!ok)
        m_error = pop.ErrorMessage().isEmpty() ? pop.LastResponse() : pop.ErrorMessage();
    return ok;
}

bool CheckBench::floorCheck(std::int64_t& nanoseconds, std::int64_t* capaNanoseconds)
{
    RawPop3Check raw("127.0.0.1", m_account.port, m_account.user.toStdString(),
                     m_account.password.toStdString());
    QElapsedTimer clock;
    clock.start();
    const bool ok = raw.run();
    nanoseconds = clock.nsecsElapsed();
    // Filled in even when the check failed.
    if (capaNanoseconds)
        *capaNanoseconds = raw.capaNanoseconds();
    if (!ok)
        m_error = QString::fromStdString(raw.error());
    return ok;
}

// With the listing, success also needs one line per mail: "+OK 5 1200" is read from its fourth
// character as 5.
bool CheckBench::floorUidlCheck(bool withUidl, std::int64_t& nanoseconds)
{
    RawPop3Check raw("127.0.0.1", m_account.port, m_account.user.toStdString(),
                     m_account.password.toStdString());
    QElapsedTimer clock;
    clock.start();
    const bool ok = raw.run(withUidl);
    nanoseconds = clock.nsecsElapsed();
    if (!ok)
        m_error = QString::fromStdString(raw.error());
    // Every mail of the STAT reply ("+OK count size") has its line.
    return ok && (!withUidl || raw.listedLines() == std::atoi(raw.statReply().c_str() + 3));
}

namespace {
void prepare(TPop3Client& pop, TWait* wait, const Account& account)
{
    pop.setWait(wait);
    pop.setTimeOut(15);
    pop.setHost(QStringLiteral("127.0.0.1:%1").arg(account.port));
    pop.setUserName(account.user);
    pop.setPassWord(account.password);
}
} // namespace

// Opens one session more than there are mails: 11 for 10 mails. The loop stops at the first
// failure.
bool CheckBench::sessionPerMailPass(int mails, std::int64_t& nanoseconds)
{
    TPop3Client pop;
    prepare(pop, m_wait.get(), m_account);
    int lines = 0;
    // Counting the lines proves that mail text arrived; a pass without any is reported as failed.
    pop.OnMessageLine = [&lines](QObject*) { ++lines; };
    QElapsedTimer clock;
    clock.start();
    bool ok = pop.Connect() && pop.Stat();
    pop.Quit();
    for (int number = 1; ok && number <= mails; ++number) {
        ok = pop.Connect() && pop.Stat();
        pop.setMsgNum(number);
        ok = ok && pop.List();
        pop.setMsgNum(number);
        ok = ok && pop.Top();
        pop.Quit();
    }
    nanoseconds = clock.nsecsElapsed();
    if (!ok)
        m_error = pop.ErrorMessage().isEmpty() ? pop.LastResponse() : pop.ErrorMessage();
    return ok && lines > 0;
}

// The ids are counted as they arrive and must match the client's MsgCount; without UIDL that test
// is skipped.
bool CheckBench::uidlCheck(bool withUidl, std::int64_t& nanoseconds)
{
    TPop3Client pop;
    prepare(pop, m_wait.get(), m_account);
    int ids = 0;
    pop.OnUidlLine = [&ids](QObject*) { ++ids; };
    QElapsedTimer clock;
    clock.start();
    bool ok = pop.Connect() && pop.Stat() && (!withUidl || pop.Uidl());
    pop.Quit();
    nanoseconds = clock.nsecsElapsed();
    if (!ok)
        m_error = pop.ErrorMessage().isEmpty() ? pop.LastResponse() : pop.ErrorMessage();
    return ok && (!withUidl || ids == pop.MsgCount());
}

// CheckBench: full mail checks timed, the program's client beside the raw-socket floor.
#pragma once

#include "samples.h"

#include <QString>
#include <memory>

class TWait;

// One account on the benchmark's Dovecot.
struct Account
{
    int port = 0;
    QString user;
    QString password;
};

// Times full checks (connect, greeting, CAPA, USER, PASS, STAT, QUIT): the
// program's client, and the raw-socket floor.
class CheckBench
{
public:
    explicit CheckBench(const Account& account);
    ~CheckBench();

    // One check by TPop3Client as the program runs it; false when it failed.
    bool programCheck(std::int64_t& nanoseconds);
    // The floor; capaNanoseconds is the time of its CAPA exchange.
    bool floorCheck(std::int64_t& nanoseconds, std::int64_t* capaNanoseconds = nullptr);
    // The floor of uidlCheck: the same session over the raw socket, the
    // listing's lines counted and not parsed.
    bool floorUidlCheck(bool withUidl, std::int64_t& nanoseconds);
    // A check and then mails 1..mails read as the pass read them before it
    // kept one session: a connection with login, STAT, LIST n, TOP n 0 and
    // QUIT for each mail.
    bool sessionPerMailPass(int mails, std::int64_t& nanoseconds);
    // One session of connect, STAT, then UIDL of every mail when withUidl,
    // and QUIT.
    bool uidlCheck(bool withUidl, std::int64_t& nanoseconds);
    QString lastError() const { return m_error; }

private:
    Account m_account;
    std::unique_ptr<TWait> m_wait;
    QString m_error;
};

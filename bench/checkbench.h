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

// Times full checks (connect, greeting, USER, PASS, STAT, QUIT): the
// program's client, and the raw-socket floor.
class CheckBench
{
public:
    explicit CheckBench(const Account& account);
    ~CheckBench();

    // One check by TPop3Client as the program runs it; false when it failed.
    bool programCheck(std::int64_t& nanoseconds);
    bool floorCheck(std::int64_t& nanoseconds);
    QString lastError() const { return m_error; }

private:
    Account m_account;
    std::unique_ptr<TWait> m_wait;
    QString m_error;
};

// PassBench: the program's pop-up pass over every mail of an account, timed.
#pragma once

#include "checkbench.h"

#include <QString>
#include <memory>

class Startup;
class FakeBeeper;
class FakeDialogs;
class FakeLauncher;
class FakeNotificationArea;
class QTemporaryDir;

// The program's pop-up pass (TStart::PopUpAllMails) over every mail of an
// account, with boxes and beeps off, on the whole program as start-up builds
// it with recording doubles for the desktop.
class PassBench
{
public:
    explicit PassBench(const Account& account);
    ~PassBench();

    // Logs in; the first check announces every mail once (that warms the
    // server's index). False with error() set on failure.
    bool logIn();
    // The login timed: the first check and its pass over every waiting mail.
    bool logIn(std::int64_t& nanoseconds);
    // One check and its pass over all mails (as many as one pass lists),
    // every mail new again (the announced set forgotten); the rows it added
    // in rows.
    bool pass(std::int64_t& nanoseconds, int& rows);
    // One periodic check (nothing new, unless the mailbox changed).
    bool check(std::int64_t& nanoseconds);
    bool checkedByIds() const;
    // Checks until every mail has its row; false when one failed.
    bool settle();
    // Rows of the summary list.
    int rows() const;
    // Whether the summary lists mail number with that sender and subject,
    // once.
    bool listsOnce(int number, const QString& sender, const QString& subject) const;
    QString error() const { return m_error; }

private:
    Account m_account;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<FakeBeeper> m_beeper;
    std::unique_ptr<FakeLauncher> m_launcher;
    std::unique_ptr<FakeNotificationArea> m_area;
    std::unique_ptr<Startup> m_startup;
    QString m_error;
};

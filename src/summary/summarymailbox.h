// ISummaryMailbox: what the summary window asks of the mailbox behind it.
#pragma once

#include "watch/deleteoutcome.h"
#include "watch/mail.h"

#include <QString>
#include <functional>

// What the summary window asks of the mailbox behind it: to delete a listed
// mail and to hold the periodic checks meanwhile. The window knows no POP3
// client, check timer or option.
class ISummaryMailbox
{
public:
    virtual ~ISummaryMailbox() = default;

    // Whether a delete holds the mailbox now (a Delete key that comes during
    // one does nothing).
    virtual bool deleteUnderWay() const = 0;
    // The periodic checks wait while the window asks and deletes; resumed,
    // they run again if they are switched on.
    virtual void holdChecks() = 0;
    virtual void resumeChecks() = 0;
    // Deletes the listed mail on the server when it is still that mail, then
    // re-checks the mailbox quietly, which commits the delete. told hears
    // what became of it in between: the window removes the row or tells why
    // not while no session waits. A mailbox watched apart from the window's
    // thread may call told after this call has returned (on the window's
    // thread), and holds its own checks until then.
    virtual void deleteMail(const Mail& mail, const std::function<void(const DeleteOutcome&)>& told) = 0;
    // The size in octets of the mail that the mailbox's client listed last
    // (LIST n), for a row added without one.
    virtual qint64 listedSize() const = 0;
    // The mailbox as the window names it where it lists the mails of more
    // than one: the text of its "Mailbox" column.
    virtual QString name() const = 0;
};

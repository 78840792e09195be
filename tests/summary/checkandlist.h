// checkAndList: the main window's check as far as the summary window sees it.
#pragma once

#include "summary/summary.h"
#include "watch/mailboxwatch.h"

// The main window's check as far as the summary window sees it, on the
// watch itself: its check, the rows following the ids (or emptied when the
// mailbox shrank), then a row for each new mail the pass reads.
// The rows are of mailbox (none: the summary's first).
inline void checkAndList(MailboxWatch& watch, TSummary& summary, ISummaryMailbox* mailbox = nullptr)
{
    const MailboxExchange::Turn turn = watch.exchange().begin(MailboxExchange::Purpose::Recheck);
    if (!turn)
        return;
    const MailboxWatch::CheckResult checked = watch.check();
    if (!checked.queried)
        return;
    if (checked.ids)
        summary.FollowIds(*checked.ids, mailbox);
    else if (checked.startedOver)
        summary.Clear(mailbox);
    for (bool complete = checked.newMails <= 0; !complete;) {
        const MailboxWatch::FetchResult read = watch.fetchNewMails(100);
        for (const Mail& mail : read.mails) {
            summary.AddListedMail(mail, mailbox);
            watch.markAnnounced(mail);
        }
        watch.saveAnnounced();
        complete = read.complete || read.mails.isEmpty() || !read.failure.isEmpty();
    }
}

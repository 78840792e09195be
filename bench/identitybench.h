// benchIdentity: what a check, a new mail and a first login cost on mailboxes of 10 to 100,000 mails.
#pragma once

#include "checkbench.h"

#include <QByteArray>
#include <QList>
#include <QString>

class DovecotFixture;

// The account of the mailbox of mails mails; its password is "pw-" and the name.
inline QString bigUser(int mails)
{
    return QStringLiteral("big%1").arg(mails);
}

// The test mail of the benchmark's mailboxes, number n of them.
QByteArray benchmarkMail(int number);

// New mail told by the server's ids, on mailboxes of each size in bigMails
// (accounts "bigN" on dovecot, filled with N benchmark mails): the first login
// to it and the pass over all its mails, a check of the unchanged mailbox
// beside the count-only check (time, client CPU, bytes), the whole id listing
// after a change, and one new mail (bytes, connections). Then a login with
// loginMails waiting beside the pass as it was, a connection per mail. Prints
// the rows; false when a step failed.
bool benchIdentity(DovecotFixture& dovecot, const QList<int>& bigMails, const Account& login, int loginMails);

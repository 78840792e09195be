/*
 * Builds the key that tells mailboxes apart and the name shown for a mailbox.
 */
#include "settings/mailboxentry.h"

#include "pop3/serveraddress.h"

QString MailboxEntry::key() const
{
    return ServerAddress::keyOf(address) + QLatin1Char('|') + user;
}

QString MailboxEntry::shownName() const
{
    return name.isEmpty() ? user + QLatin1Char('@') + address.trimmed() : name;
}

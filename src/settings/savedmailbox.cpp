/*
 * Derives a mailbox's identity and its display text from its fields on each call.
 */
#include "settings/savedmailbox.h"

#include "pop3/serveraddress.h"

QString SavedMailbox::key() const
{
    return ServerAddress::keyOf(address) + QLatin1Char('|') + user;
}

QString SavedMailbox::shownName() const
{
    return name.isEmpty() ? user + QLatin1Char('@') + address.trimmed() : name;
}

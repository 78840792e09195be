// SavedMailbox: one mailbox of the user's list, as the settings keep it.
#pragma once

#include <QString>

// One mailbox of the user's list. The password or sign-in is not part of it:
// MailboxList keeps it protected and gives it out on request.
struct SavedMailbox
{
    QString address;     // the server address as the user wrote it (ServerAddress's forms)
    QString user;        // the user id the server knows
    bool signIn = false; // signs in with the provider instead of the password
    bool enabled = true; // watched; one switched off is kept but never checked
    QString name;        // what the user calls it; may be empty

    // "<server key>|<user>": two entries with the same key are one mailbox
    // ("host", "host:110" and "pop3+stls://host" are one server).
    QString key() const;
    // The name, or "user@address" when it has none.
    QString shownName() const;

    bool operator==(const SavedMailbox&) const = default;
};

// IMailboxProbe: one login to a mailbox before the settings keep it.
#pragma once

#include "settings/savedmailbox.h"

#include <QString>

// What one trial login came to, for the window that asked.
struct MailboxProbeResult
{
    enum class Focus
    {
        None,
        Address,
        UserId,
        Password
    };

    bool loggedIn = false;
    Focus focus = Focus::None;  // the field the user corrects next
    bool clearPassword = false; // the login window would empty it too
};

// Logs in to a mailbox once and leaves again, so that the settings keep only
// a mailbox that took its password. Every failure is told by the probe
// itself, in the login window's boxes and texts (the server error table, the
// connection's security, "Login failed : "), while the window waits. A server
// the lookup found (addressFound) is taken only with a certificate the
// system's authorities confirm, and never offered for trust.
class IMailboxProbe
{
public:
    virtual ~IMailboxProbe() = default;
    virtual MailboxProbeResult logIn(const SavedMailbox& mailbox, const QString& password,
                                     bool addressFound) = 0;
};

// IMailboxProbe: one login to a mailbox before the settings keep it.
#pragma once

#include "settings/savedmailbox.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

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
    // A mailbox that signs in: the refresh token of a new sign-in, for the
    // list to keep (empty: the provider gave none lasting); nothing when the
    // mailbox's saved sign-in logged in and stays.
    std::optional<QString> signInToKeep = std::nullopt;
};

// Logs in to a mailbox once and leaves again, so that the settings keep only
// a mailbox that took its password or sign-in. Every failure is told by the
// probe itself, in the login window's boxes and texts (the server error
// table, the connection's security, the sign-in's, "Login failed : "),
// while the window waits. A server the lookup found (addressFound) is taken
// only with a certificate the system's authorities confirm, and never
// offered for trust.
class IMailboxProbe
{
public:
    virtual ~IMailboxProbe() = default;
    virtual MailboxProbeResult logIn(const SavedMailbox& mailbox, const QString& password,
                                     bool addressFound) = 0;
    // The same for a mailbox that signs in with the provider: the saved
    // sign-in of the mailbox at index (-1: a new mailbox) while it is the
    // same account's and works, else a new one in the browser. cover is told
    // the window's words while the browser is waited for, and the empty
    // text when that wait has ended; cancel is the window's way out of it.
    virtual MailboxProbeResult signIn(const SavedMailbox& mailbox, int index, bool addressFound,
                                      QWidget& cancel,
                                      const std::function<void(const QString& cover)>& cover) = 0;
    // Ends the wait for the browser; false when none runs.
    virtual bool cancelSignIn() = 0;
};

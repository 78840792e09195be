// ITokenService: a mailbox's access tokens, on the GUI thread, for a runner's thread that asks by queued
// calls.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// One answer to a request for an access token.
struct TokenAnswer
{
    QString token;            // empty when there is none
    QString failure;          // why, in words that fit the tooltip
    bool signInEnded = false; // only the user's new sign-in helps
};

// The access tokens of a mailbox that signs in, for a MailboxRunner: the
// service lives on the GUI thread and never blocks it; the runner's thread
// waits in its own wait for the answer. Requests that come while a refresh
// runs are answered by that refresh, so one token is never refreshed twice
// at once.
class ITokenService
{
public:
    virtual ~ITokenService() = default;
    // answer is called once, on the GUI thread, maybe before this returns.
    virtual void requestToken(std::function<void(const TokenAnswer&)> answer) = 0;
    // The server refused the token handed out last: the next one is new.
    virtual void tokenRefused() = 0;
    // The server took a login with it.
    virtual void tokenAccepted() = 0;
    // What the user should hear once (the sign-in has ended, it could not be
    // saved, ...); taking them empties the list.
    virtual QStringList takeNotices() = 0;
};

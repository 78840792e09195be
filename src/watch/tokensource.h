// ITokenSource: where a watch that signs in with a provider gets its access tokens.
#pragma once

#include <QString>

// Where a watch that signs in with a provider gets its access tokens. The
// checks never ask the user: a token comes from what the source holds or can
// refresh by itself.
class ITokenSource
{
public:
    virtual ~ITokenSource() = default;
    // An access token for the next login; empty, with *failure for the user,
    // when there is none.
    virtual QString accessToken(QString* failure) = 0;
    // The server refused the token handed out last: the next one is new.
    virtual void tokenRefused() = 0;
    // The server took a login with the token handed out last.
    virtual void tokenAccepted() = 0;
    // Whether the provider has ended the sign-in: only the user can sign in again.
    virtual bool signInEnded() const = 0;
};

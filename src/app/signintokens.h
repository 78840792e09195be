// SignInTokens: the provider's access tokens for one account's checks.
#pragma once

#include "watch/tokensource.h"

class OAuthLogin;
class UserOptions;

// The provider's access tokens for one account's checks: the client put
// together from the provider table and the settings window's Sign-in page,
// refreshed without the browser.
class SignInTokens : public ITokenSource
{
public:
    SignInTokens(OAuthLogin& login, const UserOptions& options) : m_login(login), m_options(options) {}

    // The account the tokens are for.
    void setAccount(const QString& address, const QString& user)
    {
        m_address = address;
        m_user = user;
    }

    QString accessToken(QString* failure) override;
    void tokenRefused() override;
    // A new sign-in is kept from now on.
    void tokenAccepted() override;
    bool signInEnded() const override;

private:
    OAuthLogin& m_login;
    const UserOptions& m_options;
    QString m_address;
    QString m_user;
};

/*
 * Fetches tokens for the account last set through a login object it does not own, and passes the
 * mail server's verdict on them back there.
 */
#include "app/signintokens.h"

#include "app/oauthlogin.h"

QString SignInTokens::accessToken(QString* failure)
{
    const std::optional<OAuthClient> client = OAuthLogin::clientFor(m_address, m_user, m_options, failure);
    const QString token = client ? m_login.obtainToken(*client, false, failure) : QString();
    // Said in words that fit the tooltip and the Check Now box whole.
    if (token.isEmpty() && !signInEnded() && !m_login.failureBrief().isEmpty())
        *failure = m_login.failureBrief();
    return token;
}

void SignInTokens::tokenRefused()
{
    m_login.tokenRefused();
}

void SignInTokens::tokenAccepted()
{
    m_login.session().signInAccepted();
}

bool SignInTokens::signInEnded() const
{
    return m_login.session().signInNeeded();
}

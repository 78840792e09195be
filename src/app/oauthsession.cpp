#include "app/oauthsession.h"

#include "settings/oauthtokenstore.h"

OAuthSession::OAuthSession(OAuthSignIn& signIn, OAuthTokenStore& store, QObject* parent)
    : QObject(parent), m_signIn(signIn), m_store(store)
{
    connect(&m_signIn, &OAuthSignIn::succeeded, this, &OAuthSession::signInSucceeded);
    connect(&m_signIn, &OAuthSignIn::failed, this, &OAuthSession::signInFailed);
}

bool OAuthSession::hasFreshToken() const
{
    if (m_tokens.accessToken.isEmpty())
        return false;
    // A provider that tells no lifetime: the token serves until refused.
    return !m_tokens.expiresAt.isValid() ||
           QDateTime::currentDateTimeUtc().addSecs(m_marginSeconds) < m_tokens.expiresAt;
}

void OAuthSession::obtainToken()
{
    if (hasFreshToken()) {
        emit ready(m_tokens.accessToken);
        return;
    }
    if (m_signIn.isRunning())
        return; // the run under way ends with its own signal
    if (m_signInNeeded) {
        emit failed(m_signInNeededText, false);
        return;
    }
    QString error;
    const QString refreshToken = m_store.load(&error);
    if (refreshToken.isEmpty()) {
        m_signInNeeded = true;
        m_signInNeededText = error.isEmpty() ? tr("Please sign in with the provider.")
                                             : tr("The saved sign-in cannot be read (%1). Please sign in "
                                                  "with the provider again.")
                                                   .arg(error);
        emit failed(m_signInNeededText, true);
        return;
    }
    m_refreshing = true;
    m_signIn.refresh(m_client, refreshToken);
}

void OAuthSession::tokenRefused()
{
    m_tokens.accessToken.clear();
}

void OAuthSession::signIn()
{
    m_refreshing = false;
    m_signIn.signIn(m_client);
}

void OAuthSession::signInSucceeded(const OAuthTokens& tokens)
{
    m_refreshing = false;
    m_tokens.accessToken = tokens.accessToken;
    m_tokens.expiresAt = tokens.expiresAt;
    // A refresh may hand out a new refresh token; the old one is then spent.
    if (!tokens.refreshToken.isEmpty()) {
        // The login works now even if this fails; only the next start asks again.
        QString error;
        m_saveProblem.clear();
        if (!m_store.save(tokens.refreshToken, &error))
            m_saveProblem = tr("The sign-in could not be saved (%1).").arg(error);
    }
    m_signInNeeded = false;
    m_signInNeededText.clear();
    emit ready(m_tokens.accessToken);
}

void OAuthSession::signInFailed(OAuthSignIn::Failure failure, const QString& text)
{
    const bool wasRefresh = m_refreshing;
    m_refreshing = false;
    if (wasRefresh && failure == OAuthSignIn::Failure::Refused) {
        // Revoked or expired for good: only the user's new sign-in helps.
        m_store.clear();
        m_signInNeeded = true;
        m_signInNeededText = text;
        emit failed(text, true);
        return;
    }
    emit failed(text, false);
}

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

bool OAuthSession::hasUsableToken() const
{
    return !m_tokens.accessToken.isEmpty() &&
           (!m_tokens.expiresAt.isValid() || QDateTime::currentDateTimeUtc() < m_tokens.expiresAt);
}

QString OAuthSession::refreshToken() const
{
    return m_tokens.refreshToken.isEmpty() ? m_store.load() : m_tokens.refreshToken;
}

QStringList OAuthSession::takeNotices()
{
    return std::exchange(m_notices, {});
}

void OAuthSession::obtainToken()
{
    if (m_saveOutstanding && !m_awaitingAcceptance)
        saveRefreshToken();
    if (hasFreshToken()) {
        emit ready(m_tokens.accessToken);
        return;
    }
    if (m_signIn.isRunning())
        return; // the run under way ends with its own signal
    if (m_signInNeeded) {
        emit failed(m_signInNeededText, false, m_signInNeededBrief);
        return;
    }
    QString error;
    const QString refreshToken =
        m_tokens.refreshToken.isEmpty() ? m_store.load(&error) : m_tokens.refreshToken;
    if (refreshToken.isEmpty()) {
        // A sign-in without a refresh token serves until its access token ends.
        if (hasUsableToken()) {
            emit ready(m_tokens.accessToken);
            return;
        }
        m_signInNeeded = true;
        m_signInNeededText = error.isEmpty() ? tr("Please sign in with the provider.")
                                             : tr("The saved sign-in cannot be read (%1). Please sign in "
                                                  "with the provider again.")
                                                   .arg(error);
        m_signInNeededBrief =
            error.isEmpty() ? tr("please sign in with the provider") : tr("the saved sign-in cannot be read");
        emit failed(m_signInNeededText, true, m_signInNeededBrief);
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

void OAuthSession::signInAccepted()
{
    if (!std::exchange(m_awaitingAcceptance, false))
        return;
    if (m_tokens.refreshToken.isEmpty()) {
        // Signed in for this run only: an older saved sign-in is not this one.
        m_store.clear();
        m_notices.append(
            tr("The provider gave Postlark no lasting sign-in, so it holds for this run only: the "
               "next start asks you to sign in again."));
        return;
    }
    saveRefreshToken();
}

void OAuthSession::signInRefused()
{
    if (!std::exchange(m_awaitingAcceptance, false))
        return;
    m_signIn.cancel();
    m_refreshing = false;
    m_tokens = {};
    m_saveOutstanding = false;
}

bool OAuthSession::forget(QString* error)
{
    m_signIn.cancel();
    m_refreshing = false;
    m_tokens = {};
    m_saveOutstanding = false;
    m_awaitingAcceptance = false;
    m_signInNeeded = false;
    m_notices.clear();
    m_saveFailureTold = m_misconfigurationTold = false;
    return m_store.clear(error);
}

void OAuthSession::saveRefreshToken()
{
    QString error;
    if (m_store.save(m_tokens.refreshToken, &error)) {
        m_saveOutstanding = false;
        m_saveFailureTold = false;
        return;
    }
    // Never lost: the run goes on with it, and the next request tries again.
    m_saveOutstanding = true;
    if (!std::exchange(m_saveFailureTold, true))
        m_notices.append(
            tr("The sign-in could not be saved (%1). Postlark keeps it while it runs and tries to save it "
               "again at the next check; until then the next start asks you to sign in again.")
                .arg(error));
}

void OAuthSession::signInSucceeded(const OAuthTokens& tokens)
{
    const bool wasRefresh = std::exchange(m_refreshing, false);
    m_tokens.accessToken = tokens.accessToken;
    m_tokens.expiresAt = tokens.expiresAt;
    m_misconfigurationTold = false;
    if (!wasRefresh) {
        // A new sign-in waits for the mail server's word before it is saved.
        m_tokens.refreshToken = tokens.refreshToken;
        m_saveOutstanding = false;
        m_awaitingAcceptance = true;
    } else if (!tokens.refreshToken.isEmpty()) {
        // A refresh may hand out a new refresh token; the old one is then
        // spent. Kept at once, unless the sign-in still waits for its word.
        m_tokens.refreshToken = tokens.refreshToken;
        if (m_awaitingAcceptance)
            m_saveOutstanding = true;
        else
            saveRefreshToken();
    }
    m_signInNeeded = false;
    m_signInNeededText.clear();
    m_signInNeededBrief.clear();
    emit ready(m_tokens.accessToken);
}

void OAuthSession::signInFailed(OAuthSignIn::Failure failure, const QString& text, const QString& brief)
{
    const bool wasRefresh = std::exchange(m_refreshing, false);
    if (wasRefresh && failure == OAuthSignIn::Failure::Refused) {
        // Revoked or expired for good: only the user's new sign-in helps.
        m_tokens = {};
        m_saveOutstanding = false;
        m_store.clear();
        m_signInNeeded = true;
        m_signInNeededText = text;
        m_signInNeededBrief = brief;
        emit failed(text, true, brief);
        return;
    }
    // The provider's trouble or the registration's: the sign-in is kept, and
    // the access token at hand serves while it lasts. A registration the
    // provider refuses is told once even then, so that the user can mend it.
    if (wasRefresh && hasUsableToken()) {
        if (failure == OAuthSignIn::Failure::Misconfigured && !std::exchange(m_misconfigurationTold, true))
            m_notices.append(text);
        emit ready(m_tokens.accessToken);
        return;
    }
    emit failed(text, false, brief);
}

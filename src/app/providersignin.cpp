// ProviderSignIn: the login and Check Now with a token of the provider instead
// of the password; the checks' own tokens come through SignInTokens.
#include "app/providersignin.h"

#include "app/oauthlogin.h"
#include "app/signintokens.h"
#include "app/traypresence.h"
#include "platform/dialogs.h"
#include "settings/oauthtokenstore.h"
#include "watch/loginoutcome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <utility>

ProviderSignIn::ProviderSignIn(const LoginFields& fields, QLabel& cover, OAuthTokenStore& store, TWait& wait,
                               const UserOptions& options, IDialogs& dialogs, TrayPresence& tray,
                               std::function<void()> showSetup, QObject* parent)
    : QObject(parent), m_fields(fields), m_cover(cover), m_store(store), m_options(options),
      m_dialogs(dialogs), m_tray(tray), m_showSetup(std::move(showSetup)),
      m_login(new OAuthLogin(store, wait, this)), m_tokens(std::make_unique<SignInTokens>(*m_login, options))
{
    m_login->OnBrowserWait = [this](bool waiting) { showBrowserWait(waiting); };
}

ProviderSignIn::~ProviderSignIn() = default;

ITokenSource& ProviderSignIn::tokens() const
{
    return *m_tokens;
}

void ProviderSignIn::setAccount(const QString& address, const QString& user)
{
    m_tokens->setAccount(address, user);
}

bool ProviderSignIn::savedSignInReady() const
{
    return m_fields.signInWithProvider->isChecked() && m_store.hasToken();
}

bool ProviderSignIn::prepareLoginToken(QString* token)
{
    token->clear();
    const bool mayOpenBrowser = std::exchange(m_userAsked, true);
    if (!m_fields.signInWithProvider->isChecked())
        return true;
    // A login starts with a new token, so that one that a server refused
    // at an earlier try is not handed in again.
    m_login->tokenRefused();
    QString failure;
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(m_fields.Addressc->currentText(), m_fields.userid->text(), m_options, &failure);
    if (!client) {
        // Nothing to sign in with yet. Before the first login there is no
        // tray menu to reach the settings window by, so it opens here, on
        // the page the box names; the login window stays as it was.
        m_dialogs.Message(failure);
        m_showSetup();
        return false;
    }
    *token = m_login->obtainToken(*client, mayOpenBrowser, &failure);
    if (!token->isEmpty())
        return true;
    // No text when the user cancelled the wait for the browser.
    if (!failure.isEmpty())
        m_dialogs.Message(failure);
    return false;
}

bool ProviderSignIn::cancelBrowserWait()
{
    if (!m_login->waitingForBrowser())
        return false;
    m_login->cancelSignIn();
    return true;
}

void ProviderSignIn::showBrowserWait(bool waiting)
{
    if (!waiting) {
        m_cover.setText(QCoreApplication::translate("TStart", "Connecting to mail server..."));
        return;
    }
    m_cover.setWordWrap(true);
    m_cover.setText(browserWaitText());
    m_cover.show();
    m_cover.raise();
}

void ProviderSignIn::loginAccepted()
{
    if (!m_fields.signInWithProvider->isChecked())
        return;
    m_login->session().signInAccepted();
    tellNotices(true);
}

bool ProviderSignIn::loginRefused(const LoginOutcome& outcome)
{
    if (!m_fields.signInWithProvider->isChecked() || !outcome.authRefused ||
        !m_login->session().awaitingAcceptance())
        return false;
    m_login->session().signInRefused();
    return true;
}

QString ProviderSignIn::browserWaitText()
{
    return QCoreApplication::translate("TStart", "Waiting for your browser: please sign in with the "
                                                 "provider there. Cancel stops waiting.");
}

QString ProviderSignIn::signInAgainQuestion(const QString& user)
{
    return QCoreApplication::translate("TStart", "The mail server did not take the sign-in for "
                                                 "%1. Sign in with the provider again, with "
                                                 "the account of %1?")
        .arg(user);
}

bool ProviderSignIn::askSignInAgain(const QString& user)
{
    return !std::exchange(m_signInAgainOffered, true) && m_dialogs.Confirm(signInAgainQuestion(user));
}

void ProviderSignIn::tellNotices(bool now)
{
    const QStringList notices = m_login->session().takeNotices();
    if (notices.isEmpty())
        return;
    if (now) {
        for (const QString& notice : notices)
            m_dialogs.Message(notice);
        return;
    }
    // Not in the middle of the check's session: once it has ended.
    QTimer::singleShot(0, this, [this, notices] {
        for (const QString& notice : notices)
            m_tray.message(notice);
    });
}

bool ProviderSignIn::offerSignInAgain()
{
    if (!m_fields.signInWithProvider->isChecked() || !m_login->session().signInNeeded())
        return true;
    // The checks never open the browser; asked for by the user, the check
    // brings the sign-in back, once per question answered Yes.
    if (!m_dialogs.Confirm(QCoreApplication::translate(
            "TStart", "The sign-in with the provider has ended. Sign in again now?")))
        return true; // the check then says why it fails, as before
    QString failure;
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(m_fields.Addressc->currentText(), m_fields.userid->text(), m_options, &failure);
    if (client && !m_login->obtainToken(*client, true, &failure).isEmpty())
        return true;
    m_tray.message(failure);
    return false;
}

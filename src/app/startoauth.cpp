// TStart: the login and Check Now with a token of the provider instead of
// the password; the checks' own tokens come through SignInTokens.
#include "app/start.h"

#include "app/oauthlogin.h"
#include "app/traypresence.h"
#include "platform/dialogs.h"
#include "settings/form1.h"
#include "settings/oauthtokenstore.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <utility>

bool TStart::prepareLoginToken(QString* token)
{
    token->clear();
    const bool mayOpenBrowser = std::exchange(m_signInAsked, true);
    if (!SignInBox->isChecked() || !m_oauth || !m_form1)
        return true;
    // A login starts with a new token, so that one that a server refused
    // at an earlier try is not handed in again.
    m_oauth->tokenRefused();
    QString failure;
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(Addressc->currentText(), userid->text(), *m_form1, &failure);
    if (!client) {
        // Nothing to sign in with yet. Before the first login there is no
        // tray menu to reach the settings window by, so it opens here, on
        // the page the box names; the login window stays as it was.
        m_dialogs.Message(failure);
        m_form1->PageControl1->setCurrentWidget(m_form1->SignInPage);
        ShowModal(*m_form1);
        loginFailed(SignInBox);
        return false;
    }
    *token = m_oauth->obtainToken(*client, mayOpenBrowser, &failure);
    if (!token->isEmpty())
        return true;
    // No text when the user cancelled the wait for the browser.
    if (!failure.isEmpty())
        m_dialogs.Message(failure);
    loginFailed(SignInBox);
    return false;
}

void TStart::showBrowserWait(bool waiting)
{
    if (!waiting) {
        CoverPnl->setText(tr("Connecting to mail server..."));
        return;
    }
    CoverPnl->setWordWrap(true);
    CoverPnl->setText(tr("Waiting for your browser: please sign in with the provider there. Cancel stops "
                         "waiting."));
    CoverPnl->show();
    CoverPnl->raise();
}

void TStart::SignInSetupClick()
{
    if (!m_form1)
        return;
    m_form1->PageControl1->setCurrentWidget(m_form1->SignInPage);
    ShowModal(*m_form1);
}

void TStart::tellSignInNotices(bool now)
{
    if (!m_oauth)
        return;
    const QStringList notices = m_oauth->session().takeNotices();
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
            m_tray->message(notice);
    });
}

bool TStart::offerSignInAgain()
{
    if (!SignInBox->isChecked() || !m_oauth || !m_oauth->session().signInNeeded())
        return true;
    // The checks never open the browser; asked for by the user, the check
    // brings the sign-in back, once per question answered Yes.
    if (!m_dialogs.Confirm(tr("The sign-in with the provider has ended. Sign in again now?")))
        return true; // the check then says why it fails, as before
    QString failure;
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(Addressc->currentText(), userid->text(), *m_form1, &failure);
    if (client && !m_oauth->obtainToken(*client, true, &failure).isEmpty())
        return true;
    m_tray->message(failure);
    return false;
}

bool TStart::savedSignInReady() const
{
    return SignInBox->isChecked() && m_settings && m_settings->oauthTokens().hasToken();
}

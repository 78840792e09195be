// TStart: the login and the mail checks with a token of the provider
// instead of the password.
#include "app/start.h"

#include "app/failurereason.h"
#include "app/oauthlogin.h"
#include "platform/dialogs.h"
#include "pop3/bearerlogin.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/oauthtokenstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <utility>

bool TStart::prepareLoginToken()
{
    const bool mayOpenBrowser = std::exchange(m_signInAsked, true);
    if (!SignInBox->isChecked() || !m_oauth || !m_form1) {
        pop->setBearerToken(QString());
        return true;
    }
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
    if (takeToken(*client, mayOpenBrowser, &failure))
        return true;
    m_dialogs.Message(failure);
    loginFailed(SignInBox);
    return false;
}

bool TStart::prepareToken(bool mayOpenBrowser, QString* failure)
{
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(Addressc->currentText(), userid->text(), *m_form1, failure);
    return client && takeToken(*client, mayOpenBrowser, failure);
}

bool TStart::takeToken(const OAuthClient& client, bool mayOpenBrowser, QString* failure)
{
    const QString token = m_oauth->obtainToken(client, mayOpenBrowser, failure);
    if (token.isEmpty())
        return false;
    pop->setBearerToken(token);
    return true;
}

bool TStart::connectAndStatWithToken()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A check never opens the browser: only the login does, when asked.
        if (!prepareToken(false, &m_tokenFailure)) {
            // Said in words that fit the tooltip and the Check Now box whole.
            if (m_oauth->session().signInNeeded())
                m_tokenFailure = tr("the sign-in has ended: please sign in again");
            else if (!m_oauth->failureBrief().isEmpty())
                m_tokenFailure = m_oauth->failureBrief();
            return false;
        }
        m_tokenFailure.clear();
        m_tokenRefusedByServer = false;
        m_holdTokenRefusal = attempt == 0;
        const bool succeeded = pop->Connect() && pop->Stat();
        m_holdTokenRefusal = false;
        if (succeeded)
            return true;
        // Refused at AUTH in words the reports do not know, too.
        const bool refused = m_tokenRefusedByServer ||
                             (pop->ProtocolState() == pop3WaitingUser &&
                              pop->LastResponse().startsWith(QLatin1String("-ERR")) &&
                              BearerLogin::choose(pop->Capabilities()) != BearerLogin::Mechanism::None);
        if (!refused || attempt > 0)
            return false;
        pop->Quit();
        m_oauth->tokenRefused();
    }
    return false;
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
    if (prepareToken(true, &failure))
        return true;
    messageWithoutTray(failure);
    return false;
}

bool TStart::PrepareTokenForLogin(QString* failure)
{
    if (!SignInBox->isChecked() || !m_oauth || !m_form1)
        return true;
    return prepareToken(false, failure);
}

QString TStart::failureText(const FailureReason& reason) const
{
    return m_tokenFailure.isEmpty() ? reason.text() : m_tokenFailure;
}

bool TStart::savedSignInReady() const
{
    return SignInBox->isChecked() && m_settings && m_settings->oauthTokens().hasToken();
}

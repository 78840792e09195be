/*
 * Serves one mailbox's access tokens to callers that must not block, through callbacks answered
 * when the session is ready or has failed. Requests that come during a running one join its queue,
 * and answerAll() answers them together. The Mailboxes page's login works on the same session
 * through login(), so its tokens and refusals count for both. setAccount() has to come before the
 * first requestToken().
 */
#include "app/mailboxsignin.h"

#include "app/oauthlogin.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"
#include "settings/oauthtokenstore.h"
#include "settings/savedmailbox.h"

#include <QCoreApplication>
#include <utility>

// The login is given the store and the wait, so both must stay declared before m_login in the
// class: members are initialised in that order.
MailboxSignIn::MailboxSignIn(std::unique_ptr<OAuthTokenStore> store, const UserOptions& options,
                             QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_options(options), m_wait(new TWait(this)),
      // While the Mailboxes page's login waits, the windows take no input.
      m_filter(new WaitInputFilter(m_wait)), m_login(new OAuthLogin(*m_store, *m_wait, this))
{
    OAuthSession& session = m_login->session();
    connect(&session, &OAuthSession::ready, this, [this](const QString& token) {
        answerAll({token, {}, false});
    });
    connect(&session, &OAuthSession::failed, this, &MailboxSignIn::sessionFailed);
}

MailboxSignIn::~MailboxSignIn() = default;

void MailboxSignIn::letThrough(QWidget& widget)
{
    m_filter->setPassThrough(&widget);
}

void MailboxSignIn::setAccount(const QString& address, const QString& user, const QString& name)
{
    m_address = address;
    m_user = user;
    m_name = name;
    SavedMailbox mailbox;
    mailbox.address = address;
    mailbox.user = user;
    m_key = mailbox.key();
}

// Queued before anything can fail or finish, so each outcome reaches the caller through
// answerAll(). With one request running, a second makes the size 2 and starts nothing.
void MailboxSignIn::requestToken(std::function<void(const TokenAnswer&)> answer)
{
    m_waiting.push_back(std::move(answer));
    // A request under way answers this one too.
    if (m_waiting.size() > 1)
        return;
    QString failure;
    const std::optional<OAuthClient> client = OAuthLogin::clientFor(m_address, m_user, m_options, &failure);
    if (!client) {
        answerAll({{}, failure, false});
        return;
    }
    m_login->session().setClient(*client);
    m_login->session().obtainToken();
}

// The parameter decides only on the notice; the waiting callers get the brief text and the
// session's own flag.
void MailboxSignIn::sessionFailed(const QString& text, bool signInNeeded, const QString& brief)
{
    // Once, when only a new sign-in helps and a check met it (the Mailboxes
    // page's login tells its own).
    if (signInNeeded && !m_waiting.empty())
        m_notices.append(tr("%1: %2 To sign in again, choose \"Change...\" for this mailbox on the Mailboxes "
                            "page of the settings.")
                             .arg(m_name, text));
    answerAll({{}, brief, m_login->session().signInNeeded()});
}

void MailboxSignIn::answerAll(const TokenAnswer& answer)
{
    // The queue is emptied before the callbacks run. One that asks again then finds it empty and
    // starts a new request, instead of changing the vector under this loop.
    for (const auto& told : std::exchange(m_waiting, {}))
        told(answer);
}

void MailboxSignIn::tokenRefused()
{
    m_login->tokenRefused();
}

void MailboxSignIn::tokenAccepted()
{
    m_login->session().signInAccepted();
}

QStringList MailboxSignIn::takeNotices()
{
    QStringList notices = std::exchange(m_notices, {});
    for (const QString& notice : m_login->session().takeNotices())
        notices.append(m_name + QStringLiteral(": ") + notice);
    return notices;
}

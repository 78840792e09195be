/*
 * Keeps one shared sign-in per mailbox, so its runner and the Mailboxes page use the same session.
 * An accepted new one waits in m_new until forMailbox() meets a listed mailbox with the same key
 * and moves it to m_kept. The list's signals do the rest: a change drops entries no longer needed,
 * and a dropped sign-in is revoked at the provider.
 */
#include "app/mailboxsignins.h"

#include "app/mailboxsignin.h"
#include "app/oauthlogin.h"
#include "platform/dialogs.h"
#include "platform/oauthrevocation.h"
#include "settings/mailboxlist.h"
#include "settings/oauthtokenstore.h"

#include <QSet>

MailboxSignIns::MailboxSignIns(MailboxList& list, const UserOptions& options, IDialogs& dialogs,
                               QObject* parent)
    : QObject(parent), m_list(list), m_options(options), m_dialogs(dialogs)
{
    connect(&list, &MailboxList::changed, this, &MailboxSignIns::followList);
    connect(&list, &MailboxList::signInDropped, this, &MailboxSignIns::revoke);
}

MailboxSignIns::~MailboxSignIns() = default;

std::shared_ptr<MailboxSignIn> MailboxSignIns::make(const QString& valueName)
{
    // Made without a QObject parent: the shared pointers alone own it, and a parent would delete
    // it a second time.
    auto signIn = std::make_shared<MailboxSignIn>(m_list.tokenStore(valueName), m_options);
    if (m_setUp)
        m_setUp(signIn->login());
    return signIn;
}

std::shared_ptr<MailboxSignIn> MailboxSignIns::forMailbox(int index)
{
    const SavedMailbox mailbox = m_list.entry(index);
    const QString valueName = m_list.tokenValueName(index);
    if (index < 1 || !mailbox.signIn || valueName.isEmpty())
        return {};
    if (m_new && m_new->key() == mailbox.key()) {
        // The list has kept the mailbox of the new sign-in, and its token
        // under valueName: the sign-in reads it from there on.
        m_new->store().bind(valueName);
        // Replaces an older sign-in under this name; whoever still holds that one keeps it alive.
        m_kept[valueName] = std::exchange(m_new, {});
    }
    std::shared_ptr<MailboxSignIn>& signIn = m_kept[valueName];
    if (!signIn)
        signIn = make(valueName);
    // Set on each call, so a mailbox renamed since then has its new name in the notices.
    signIn->setAccount(mailbox.address, mailbox.user, mailbox.shownName());
    return signIn;
}

std::shared_ptr<MailboxSignIn> MailboxSignIns::newSignIn(const SavedMailbox& mailbox)
{
    std::shared_ptr<MailboxSignIn> signIn = make({});
    signIn->setAccount(mailbox.address, mailbox.user, mailbox.shownName());
    return signIn;
}

void MailboxSignIns::followList()
{
    // A runner keeps the sign-in of a mailbox that has gone until it ends.
    QSet<QString> signingIn;
    for (int i = 1; i < m_list.count(); ++i) {
        if (m_list.entry(i).signIn)
            signingIn.insert(m_list.tokenValueName(i));
    }
    // Only m_kept is cleared. A sign-in in m_new has no value name yet and must survive the very
    // change that adds its mailbox.
    std::erase_if(m_kept, [&signingIn](const auto& kept) { return !signingIn.contains(kept.first); });
}

void MailboxSignIns::revoke(const SavedMailbox& mailbox, const QString& refreshToken)
{
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(mailbox.address, mailbox.user, m_options, nullptr);
    if (refreshToken.isEmpty() || !client || client->revocationUrl.isEmpty())
        return;
    // In the background: the list has let the mailbox go already.
    auto* revocation = new OAuthRevocation(this);
    // The name is copied because the answer comes after the mailbox reference may have gone.
    // Connecting before revoke() means that no answer is missed, and deleteLater() lets the sender
    // finish its signal first.
    connect(revocation, &OAuthRevocation::finished, this,
            [this, revocation, name = mailbox.shownName()](bool revoked, const QString& text) {
                revocation->deleteLater();
                if (!revoked)
                    m_dialogs.Message(name + QStringLiteral(": ") + text);
            });
    revocation->revoke(*client, refreshToken, true);
}

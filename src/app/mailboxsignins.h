// MailboxSignIns: the sign-ins with the provider of the mailboxes besides the login window's, one per
// mailbox.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class IDialogs;
class MailboxList;
class MailboxSignIn;
class OAuthLogin;
class UserOptions;
struct SavedMailbox;

// One MailboxSignIn per mailbox of the list that signs in, by the value its
// refresh token is kept under, shared by the mailbox's runner and the
// Mailboxes page's login. A new sign-in (a mailbox added, or one changed to
// another account or from its password) is held in memory until the list
// keeps the mailbox; the mailbox's runner then takes that one, with the
// access token it has. A mailbox that goes, or goes back to its password,
// leaves its sign-in, which the provider is asked to take back where it
// names a way to (RFC 7009), as Sign out does.
class MailboxSignIns : public QObject
{
    Q_OBJECT
public:
    MailboxSignIns(MailboxList& list, const UserOptions& options, IDialogs& dialogs,
                   QObject* parent = nullptr);
    ~MailboxSignIns() override;

    // Sets up each sign-in as the login window's is (browser, time-outs).
    void setSetUp(std::function<void(OAuthLogin& login)> setUp) { m_setUp = std::move(setUp); }

    // The sign-in of the mailbox at index (from 1) that signs in.
    std::shared_ptr<MailboxSignIn> forMailbox(int index);
    // A new sign-in for mailbox, held in memory.
    std::shared_ptr<MailboxSignIn> newSignIn(const SavedMailbox& mailbox);
    // The mail server took a login with the new sign-in: the mailbox with
    // its key that the list keeps next takes it.
    void keepNext(std::shared_ptr<MailboxSignIn> signIn) { m_new = std::move(signIn); }

private:
    std::shared_ptr<MailboxSignIn> make(const QString& valueName);
    void followList();
    void revoke(const SavedMailbox& mailbox, const QString& refreshToken);

    MailboxList& m_list;
    const UserOptions& m_options;
    IDialogs& m_dialogs;
    std::function<void(OAuthLogin&)> m_setUp;
    std::map<QString, std::shared_ptr<MailboxSignIn>> m_kept; // by the refresh token's value name
    std::shared_ptr<MailboxSignIn> m_new;                     // held until its mailbox is kept
};

// MailboxProbe: the one login the Mailboxes page tries before it keeps a mailbox.
#pragma once

#include "settings/mailboxprobe.h"

#include <functional>
#include <memory>

class IDialogs;
class MailboxList;
class MailboxSignIn;
class MailboxSignIns;
class MailboxWatch;
class PassOptions;
class ServerTrust;
class UserOptions;
class TWait;
struct LoginOutcome;

// Logs in to a mailbox of the list once, with a watch of its own that lives
// for the attempt, and tells each failure as the login window does: the
// error table's boxes, the connection's security (the trust question, the
// question before a login in the clear), the sign-in's boxes and its
// question after a refused new sign-in, "Login failed : " for the rest.
// A certificate trusted at the question is tried again at once; a server the
// lookup found is refused as the login window refuses it.
class MailboxProbe : public IMailboxProbe
{
public:
    MailboxProbe(IDialogs& dialogs, ServerTrust& trust, const PassOptions& options);

    // Sets up each attempt's countdown and watch as the login window's are
    // (its tick, its time-out, its authorities).
    using SetUp = std::function<void(TWait& wait, MailboxWatch& watch)>;
    void setSetUp(SetUp setUp) { m_setUp = std::move(setUp); }
    // What a mailbox that signs in needs: the list, the sign-ins and the
    // registration on the settings window's Sign-in page.
    void setSignIns(const MailboxList& list, MailboxSignIns& signIns, const UserOptions& registration);

    MailboxProbeResult logIn(const SavedMailbox& mailbox, const QString& password,
                             bool addressFound) override;
    MailboxProbeResult signIn(const SavedMailbox& mailbox, int index, bool addressFound, QWidget& cancel,
                              const std::function<void(const QString& cover)>& cover) override;
    bool cancelSignIn() override;

private:
    // One login with the password or, when token is not empty, the token.
    LoginOutcome attempt(const SavedMailbox& mailbox, const QString& password, const QString& token,
                         bool addressFound, MailboxProbeResult& result);
    // A token from the mailbox's saved sign-in; empty, with *signIn reset,
    // when only a new sign-in helps; nothing when the failure was told.
    std::optional<QString> savedSignInToken(const SavedMailbox& mailbox,
                                            std::shared_ptr<MailboxSignIn>& signIn);

    SetUp m_setUp;
    IDialogs& m_dialogs;
    ServerTrust& m_trust;
    const PassOptions& m_options;
    const MailboxList* m_list = nullptr;
    MailboxSignIns* m_signIns = nullptr;
    const UserOptions* m_registration = nullptr;
    std::shared_ptr<MailboxSignIn> m_browser; // the sign-in that waits for the browser
};

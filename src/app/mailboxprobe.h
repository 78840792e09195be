// MailboxProbe: the one login the Mailboxes page tries before it keeps a mailbox.
#pragma once

#include "settings/mailboxprobe.h"

#include <functional>

class IDialogs;
class MailboxWatch;
class PassOptions;
class ServerTrust;
class TWait;

// Logs in to a mailbox of the list once, with a watch of its own that lives
// for the attempt, and tells each failure as the login window does: the
// error table's boxes, the connection's security (the trust question, the
// question before a login in the clear), "Login failed : " for the rest.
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

    MailboxProbeResult logIn(const SavedMailbox& mailbox, const QString& password,
                             bool addressFound) override;

private:
    SetUp m_setUp;
    IDialogs& m_dialogs;
    ServerTrust& m_trust;
    const PassOptions& m_options;
};

// ConnectionSecurity: what the user is asked and told about one mailbox's connection security.
#pragma once

#include <QSet>
#include <QString>
#include <functional>

class IDialogs;
class INotifier;
class MailboxWatch;
class PassOptions;
class ServerTrust;
struct MailboxAccount;

// The connection security of the one MailboxWatch it is given: what the
// settings' ServerTrust knows of the watch's server (its pinned certificate,
// whether it must be reached with TLS), handed to the watch before each
// login and check and brought up to date after each one that went through;
// the question whether a login in the clear may go there; and the reports
// of a connection stopped for its security: a box or the trust question
// while the user waits, one desktop notice for a timer check.
class ConnectionSecurity
{
public:
    using Tell = std::function<void(const QString& text)>;

    ConnectionSecurity(MailboxWatch& watch, ServerTrust& trust, IDialogs& dialogs,
                       const PassOptions& options);

    // The desktop's notification server; none: no notices.
    void setNotifier(INotifier* notifier) { m_notifier = notifier; }

    // The pinned certificate and whether TLS is required, as the store knows
    // them for the account's address. A server the lookup found
    // (addressFound) is taken only with a certificate the system's
    // authorities confirm: no certificate chosen earlier stands in for that.
    void fill(MailboxAccount& account, bool addressFound) const;
    // Before a check: the store may have forgotten them meanwhile.
    void refresh(bool addressFound);
    // Whether a login in the clear may go to the watched server. Asked only
    // when mayAsk (a user waits, never in a timer check); the answer is kept
    // per server, for the run even where the store cannot keep it.
    bool clearTextConsent(bool mayAsk);
    // After a login or check that went through: the server reached with TLS
    // from now on must be; a pin the system's authorities replaced goes.
    void noteReached();

    // After a connection to address stopped for its security: tells why
    // through tell, or asks whether to trust the certificate. True when the
    // user trusted it and the connection is worth trying again. With
    // foundAddress (the server as the lookup found it; empty for a typed
    // one) no certificate is offered for trust.
    bool tellStop(const QString& address, const QString& foundAddress, const Tell& tell);
    // The certificate of a found server did not check: a box says why
    // nothing was asked, when there was a certificate to ask about.
    void tellFoundServerRefused(const QString& foundAddress);

    // Whether the last check failed for the connection's security.
    void checkEnded(bool stoppedForSecurity) { m_lastCheckStopped = stoppedForSecurity; }
    bool lastCheckStopped() const { return m_lastCheckStopped; }
    // A timer check stopped for its security (hint: the check's failure):
    // one desktop notice per kind of stop, when notices are on.
    void noticeStop(const QString& hint);

private:
    bool offerTrust(const QString& address, const Tell& tell);

    MailboxWatch& m_watch;
    ServerTrust& m_trust;
    IDialogs& m_dialogs;
    const PassOptions& m_options;
    INotifier* m_notifier = nullptr;
    bool m_lastCheckStopped = false;
    QString m_noticeShown;            // the stop the last desktop notice told
    QSet<QString> m_clearTextThisRun; // servers the user let a login in the clear go to
};

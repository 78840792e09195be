#include "app/mailboxprobe.h"

#include "app/checkreport.h"
#include "app/connectionsecurity.h"
#include "app/servererrors.h"
#include "platform/dialogs.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"
#include "watch/mailboxwatch.h"

MailboxProbe::MailboxProbe(IDialogs& dialogs, ServerTrust& trust, const PassOptions& options)
    : m_dialogs(dialogs), m_trust(trust), m_options(options)
{
}

MailboxProbeResult MailboxProbe::logIn(const SavedMailbox& mailbox, const QString& password,
                                       bool addressFound)
{
    using Focus = MailboxProbeResult::Focus;
    // The login window's countdown; while it runs, the windows take no input.
    TWait wait;
    wait.setCaption(QStringLiteral("60"));
    wait.setInterval(1000);
    new WaitInputFilter(&wait);
    MailboxWatch watch(wait);
    if (m_setUp)
        m_setUp(wait, watch);
    ConnectionSecurity security(watch, m_trust, m_dialogs, m_options);

    MailboxProbeResult result;
    watch.setReports([this, &mailbox, &result](const ServerTrace& trace) {
        TraceFindings found;
        for (const ServerErrorReport& report : ServerErrorReports(trace)) {
            report.noteIn(found);
            m_dialogs.Message(report.textFor(mailbox.address, mailbox.user));
            if (report.action == ServerErrorReport::Action::EmptyPasswordFocusUser) {
                result.clearPassword = true;
                result.focus = Focus::UserId;
            } else if (report.action == ServerErrorReport::Action::FocusPassword) {
                result.focus = Focus::Password;
            }
        }
        return found;
    });
    watch.setClearTextConsent([&security] { return security.clearTextConsent(true); });

    // A second round only after a certificate was trusted at the question.
    for (int round = 0; round < 2; ++round) {
        MailboxAccount account{mailbox.address, mailbox.user, password, {}, false, false};
        security.fill(account, addressFound);
        watch.setAccount(account);
        const LoginOutcome outcome = watch.logIn();
        if (outcome.statSucceeded)
            security.noteReached();
        if (outcome.stoppedAtConnect || outcome.securityStop) {
            result.focus = Focus::Address;
            const QString found = addressFound ? mailbox.address : QString();
            if (round == 0 && security.tellStop(mailbox.address, found,
                                                [this](const QString& text) { m_dialogs.Message(text); }))
                continue;
            return result;
        }
        if (!outcome.loggedIn()) {
            if (outcome.untold())
                m_dialogs.Message(
                    CheckReport::LoginFailedBox(outcome.reason.text(), outcome.reason.serverWords()));
            switch (outcome.focus()) {
            case LoginOutcome::Focus::UserId:
                result.focus = Focus::UserId;
                break;
            case LoginOutcome::Focus::Password:
                result.focus = Focus::Password;
                break;
            case LoginOutcome::Focus::Address:
                result.focus = Focus::Address;
                break;
            case LoginOutcome::Focus::AsReported:
                break;
            }
            return result;
        }
        result.loggedIn = true;
        return result;
    }
    return result;
}

/*
 * Tries a mailbox against its server, with a password through logIn() or a provider's token
 * through signIn(). Both end in attempt(), which builds a wait and a watch of its own, tells
 * failures in boxes and leaves the focus to set in the result. signIn() first gets a token, from
 * the mailbox's saved sign-in where that still serves, else in the browser, and hands an accepted
 * new sign-in to MailboxSignIns. cancelSignIn() is for the time signIn() is still waiting.
 */
#include "app/mailboxprobe.h"

#include "app/checkreport.h"
#include "app/connectionsecurity.h"
#include "app/mailboxsignin.h"
#include "app/mailboxsignins.h"
#include "app/oauthlogin.h"
#include "app/providersignin.h"
#include "app/servererrors.h"
#include "platform/dialogs.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"
#include "settings/mailboxlist.h"
#include "settings/oauthtokenstore.h"
#include "watch/mailboxwatch.h"

MailboxProbe::MailboxProbe(IDialogs& dialogs, ServerTrust& trust, const PassOptions& options)
    : m_dialogs(dialogs), m_trust(trust), m_options(options)
{
}

// Keeps pointers, not copies, so all three objects must outlive their use here. Until this was
// called, signIn() returns at once without a box; logIn() does not need it.
void MailboxProbe::setSignIns(const MailboxList& list, MailboxSignIns& signIns,
                              const UserOptions& registration)
{
    m_list = &list;
    m_signIns = &signIns;
    m_registration = &registration;
}

MailboxProbeResult MailboxProbe::logIn(const SavedMailbox& mailbox, const QString& password,
                                       bool addressFound)
{
    MailboxProbeResult result;
    attempt(mailbox, password, {}, addressFound, result);
    return result;
}

LoginOutcome MailboxProbe::attempt(const SavedMailbox& mailbox, const QString& password, const QString& token,
                                   bool addressFound, MailboxProbeResult& result)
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

    // The lambda refers to the caller's mailbox and result, which both outlive the local watch.
    // One trace can bring several reports: the last that names a focus wins, while clearPassword,
    // once set, stays set.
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
    LoginOutcome outcome;
    for (int round = 0; round < 2; ++round) {
        // Built inside the loop, so the second round has its security filled in afresh, after the
        // user's answer to the trust question.
        MailboxAccount account{mailbox.address, mailbox.user, password, {}, false, !token.isEmpty()};
        security.fill(account, addressFound);
        watch.setAccount(account);
        outcome = watch.logIn(token);
        if (outcome.statSucceeded)
            security.noteReached();
        if (outcome.stoppedAtConnect || outcome.securityStop) {
            result.focus = Focus::Address;
            const QString found = addressFound ? mailbox.address : QString();
            // The round is tested first, so a trusted certificate leads to one retry and no more:
            // a stop in round 1 goes straight to the return below.
            if (round == 0 && security.tellStop(mailbox.address, found,
                                                [this](const QString& text) { m_dialogs.Message(text); }))
                continue;
            return outcome;
        }
        if (!outcome.loggedIn()) {
            if (outcome.untold())
                m_dialogs.Message(
                    CheckReport::LoginFailedBox(outcome.reason.text(), outcome.reason.serverWords()));
            // AsReported keeps the focus the reports callback left in the result; the other three
            // replace it.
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
            return outcome;
        }
        result.loggedIn = true;
        return outcome;
    }
    return outcome;
}

std::optional<QString> MailboxProbe::savedSignInToken(const SavedMailbox& mailbox,
                                                      std::shared_ptr<MailboxSignIn>& signIn)
{
    QString failure;
    const std::optional<OAuthClient> client =
        OAuthLogin::clientFor(mailbox.address, mailbox.user, *m_registration, &failure);
    if (!client) {
        m_dialogs.Message(failure);
        return std::nullopt;
    }
    OAuthLogin& login = signIn->login();
    // A login starts with a new token, as the login window's does; the
    // runner of the mailbox shares it, and never a second refresh.
    login.tokenRefused();
    const QString token = login.obtainToken(*client, false, &failure);
    if (!token.isEmpty())
        return token;
    if (!login.session().signInNeeded()) {
        if (!failure.isEmpty())
            m_dialogs.Message(failure);
        return std::nullopt;
    }
    // Ended at the provider, or never kept: a new sign-in in the browser.
    signIn.reset();
    return QString();
}

MailboxProbeResult MailboxProbe::signIn(const SavedMailbox& mailbox, int index, bool addressFound,
                                        QWidget& cancel,
                                        const std::function<void(const QString& cover)>& cover)
{
    MailboxProbeResult result;
    if (!m_list || !m_signIns || !m_registration)
        return result;
    // The saved sign-in serves while the mailbox stays the same account's.
    const SavedMailbox saved = index >= 1 ? m_list->entry(index) : SavedMailbox{};
    std::shared_ptr<MailboxSignIn> signIn =
        saved.signIn && saved.key() == mailbox.key() ? m_signIns->forMailbox(index) : nullptr;
    // No token: the login window puts the focus on its sign-in box, and
    // so does the window for the password's field.
    const auto noToken = [&result] {
        result.focus = MailboxProbeResult::Focus::Password;
        return result;
    };
    // A second round only after the mail server refused a new sign-in and
    // the user asked for another.
    for (int round = 0; round < 2; ++round) {
        QString token;
        if (signIn) {
            const std::optional<QString> had = savedSignInToken(mailbox, signIn);
            if (!had)
                return noToken();
            token = *had;
        }
        // Worked out only now, because savedSignInToken() may have reset signIn. In round 1 it
        // always holds, as the reset at the loop's end leads there.
        const bool fresh = !signIn;
        if (fresh) {
            QString failure;
            const std::optional<OAuthClient> client =
                OAuthLogin::clientFor(mailbox.address, mailbox.user, *m_registration, &failure);
            if (!client) {
                m_dialogs.Message(failure);
                return noToken();
            }
            signIn = m_signIns->newSignIn(mailbox);
            signIn->letThrough(cancel);
            // Lets cancelSignIn() reach this sign-in while obtainToken() below is still running.
            m_browser = signIn;
            signIn->login().OnBrowserWait = [&cover](bool waiting) {
                cover(waiting ? ProviderSignIn::browserWaitText() : QString());
            };
            token = signIn->login().obtainToken(*client, true, &failure);
            // The callback refers to the caller's cover, and an accepted sign-in lives on in
            // MailboxSignIns after this call, so the callback has to go first.
            signIn->login().OnBrowserWait = nullptr;
            m_browser.reset();
            if (token.isEmpty()) {
                // No text when the user cancelled the wait.
                if (!failure.isEmpty())
                    m_dialogs.Message(failure);
                return noToken();
            }
        }

        const LoginOutcome outcome = attempt(mailbox, {}, token, addressFound, result);
        OAuthSession& session = signIn->login().session();
        if (result.loggedIn) {
            session.signInAccepted();
            if (fresh) {
                result.signInToKeep = signIn->store().load();
                // forMailbox() finds it by its key once the list has the mailbox. A saved sign-in
                // came from MailboxSignIns and needs no handing over.
                m_signIns->keepNext(signIn);
            }
            for (const QString& notice : session.takeNotices())
                m_dialogs.Message(notice);
            return result;
        }
        // A new sign-in the mail server refused (another account's, say)
        // is not kept, and the user may sign in again at once.
        if (!fresh || !outcome.authRefused || !session.awaitingAcceptance())
            return result;
        // Comes before the question, so the session knows of the refusal even when the user
        // answers no. Only round 0 asks, which limits one call to two new sign-ins.
        session.signInRefused();
        if (round > 0 || !m_dialogs.Confirm(ProviderSignIn::signInAgainQuestion(mailbox.user.trimmed())))
            return result;
        signIn.reset();
        // Clears what the refused attempt left, such as its focus, so the second round reports
        // only its own.
        result = {};
    }
    return result;
}

// False means that no browser wait was there to end. The pointer is left alone here; signIn()
// resets it when obtainToken() comes back.
bool MailboxProbe::cancelSignIn()
{
    if (!m_browser || !m_browser->login().waitingForBrowser())
        return false;
    m_browser->login().cancelSignIn();
    return true;
}

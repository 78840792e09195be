// TStart: the mail check and the new-mail pop-ups.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/checkschedule.h"
#include "app/connectionsecurity.h"
#include "app/mailboxespresenter.h"
#include "app/newmailannouncer.h"
#include "app/passoptions.h"
#include "app/popuptext.h"
#include "app/providersignin.h"
#include "app/scopeguard.h"
#include "app/traypresence.h"
#include "platform/application.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/freememory.h"
#include "platform/wakeupwatcher.h"
#include "settings/serveraddresslookup.h"
#include "settings/useroptions.h"
#include "summary/summary.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {
// Rows a check must add or remove before the memory it let go is given back.
constexpr int ManyListedMails = 500;
} // namespace

void TStart::SetSinglePlural(int count)
{
    if (count == 1) {
        HintPrefix = tr("There is [ ");
        HintSuffix = tr(" ] mail waiting for you");
    } else {
        HintPrefix = tr("There are [ ");
        HintSuffix = tr(" ] mails waiting for you");
    }
}

QString TStart::countHint() const
{
    return HintPrefix + QString::number(m_watch->MailCount()) + HintSuffix;
}

void TStart::GetAndDisplayMessages()
{
    // One exchange at a time: the callers that could arrive during one (a
    // command, a tick) hold back themselves; this is the last line. A delete
    // that holds the mailbox lets this check begin: it is the delete's re-check.
    const MailboxExchange::Turn turn = exchange().begin(MailboxExchange::Purpose::Recheck);
    if (!turn)
        return;

    // A pass that shows no box reads its mails in the check's own session.
    const bool boxes = m_announcer->showsBoxes();
    m_security->refresh(!m_lookup->foundAddress().isEmpty());
    const MailboxWatch::CheckResult checked = m_watch->check(boxes ? 0 : NewMailAnnouncer::MaxMailsPerPass);
    m_security->checkEnded(!checked.queried && checked.security);
    // A kept list of announced mails that could not be read or saved: told once.
    if (const QString problem = m_watch->takeStoreProblem(); !problem.isEmpty())
        m_dialogs.Message(problem);
    m_signIn->tellNotices(false);
    if (!checked.queried) {
        // A failed query says nothing about the mailbox: what was announced,
        // the list, the blinking and the icon stay; only the tooltip tells,
        // and for the connection's security a notice too.
        showCheckFailed();
        if (m_quietReports)
            m_security->noticeStop(checked.failure);
        return;
    }
    m_security->noteReached();
    m_schedule->serverAnswered();
    m_announcer->clearFailure();
    // What the watch learnt of the server that changes how it tells new
    // mail is told once.
    if (const QString notice = m_watch->takeNotice(); !notice.isEmpty())
        m_tray->message(notice);

    SetSinglePlural(checked.count);
    // Whenever mails wait, new or not (after a restart whose mails were
    // announced before, say), the tooltip counts them; a count text that
    // says more of the same count stays while nothing new comes, and a
    // failure that the check before this one told goes.
    if (checked.count > 0 && !m_tray->firstHint().startsWith(countHint()))
        m_tray->setHint(countHint());
    if (checked.count > 0) {
        if (!Timer2->isActive())
            Timer2->start();
    } else {
        m_announcer->forgetWatchUnseen(); // nothing left to tell of it
        m_tray->setHint(tr("No mails waiting"));
        // The blinking goes on while another mailbox holds mail.
        if (Timer2->isActive() && !(m_others && m_others->othersWaiting() > 0)) {
            Timer2->stop();
            m_tray->setIcon(m_application.Icon());
        }
    }
    // By the ids, mails that went leave their rows (only a whole listing can
    // tell that some went); by the count, fewer mails than were announced
    // list every waiting mail again.
    if (m_summary && checked.ids && checked.idsListed)
        m_summary->FollowIds(*checked.ids);
    else if (m_summary && checked.startedOver)
        m_summary->Clear();

    const qint64 newMails = checked.newMails;
    if (newMails <= 0) {
        NewMailFound = false;
        return;
    }
    NewMailFound = true;
    m_tray->setHint(countHint());

    // With several mailboxes, the others' news that wait for this pass are
    // asked about in the same question: one new mail here and one there are
    // two boxes, as two here would be.
    const bool several = m_others && m_others->several();
    // In a round, the question names the mailboxes that answer soon too.
    if (several)
        m_others->awaitRound();
    const qint64 othersNews = several ? m_others->newsWaiting() : 0;
    // With a notice to come, nothing is asked: the notice is the answer (its
    // actions open the summary), and no box holds up the next check.
    if (!m_options->current().ask || newMails + othersNews < 2 || m_announcer->noticesAvailable()) {
        PopUpAllMails();
        return;
    }
    // Asked once about these mails: a pass that could not read them all
    // leaves them to the next check, which does not ask again; the answer
    // stands for them (the others' news are then asked about on their own).
    const qint64 notAsked = m_watch->newMailsNotAsked();
    if (othersNews > 0 ? notAsked > 0 : notAsked >= 2) {
        m_passAnswer =
            several ? m_others->askWithFirst(newMails) : m_dialogs.Confirm(PopUpText::Question(newMails));
        m_watch->noteAsked();
    }
    if (m_passAnswer) {
        PopUpAllMails();
        return;
    }
    // "No": the pass still lists the mails, silently.
    const PassOptions::Override silent = m_options->override({.sound = false, .popUp = false});
    PopUpAllMails();
}

void TStart::CheckForMailsNow()
{
    // Started again however the check ends, an exception included, so one
    // broken connection does not end the periodic checks.
    const ScopeGuard paused = m_schedule->pause();
    const int rowsBefore = m_summary ? m_summary->RowCount() : 0;
    GetAndDisplayMessages();
    // A check that listed (or dropped) many mails read far more than it
    // keeps: what it let go goes back to the system, not to the idle tray.
    if (m_summary && std::abs(m_summary->RowCount() - rowsBefore) >= ManyListedMails)
        ReturnFreeMemory();
}

void TStart::Timer1Timer()
{
    if (!m_schedule->tickMayCheck())
        return;
    // Another mailbox's boxes or question show: as during a pass of its own,
    // no check comes meanwhile; the next tick comes a full interval later.
    if (m_others && m_others->telling()) {
        m_schedule->restartIfEnabled();
        return;
    }
    // Nobody waits for this check's answer: what goes wrong is told in the
    // tooltip, and the next tick tries again.
    const bool wasQuiet = std::exchange(m_quietReports, true);
    ScopeGuard loud([this, wasQuiet] { m_quietReports = wasQuiet; });
    try {
        CheckForMailsNow();
    } catch (const std::exception&) {
        // The error's own words are a developer's: the tooltip says the connection broke off.
        m_watch->abandonCheck();
        showCheckFailed();
    }
}

void TStart::showCheckFailed()
{
    NewMailFound = false;
    m_tray->setHint(CheckReport::FailedHint(m_watch->lastCheckFailure()));
}

void TStart::CheckNow1Click()
{
    if (!exchange().allows(MailboxExchange::Purpose::Command))
        return; // refused quietly: the running exchange reports for itself
    // Another mailbox's boxes or question show: this check, its question
    // and its boxes wait until they are closed, one question at a time.
    if (m_others && m_others->telling()) {
        m_checkNowWaits = true;
        return;
    }
    const ScopeGuard paused = m_schedule->pause();
    if (!m_signIn->offerSignInAgain())
        return;
    // Every mailbox is checked; the other ones' news wait for this one's
    // pass, and the notice for all of them.
    if (m_others)
        m_others->roundBegins(true);
    const ScopeGuard othersTold([this] {
        if (m_others)
            m_others->roundFirstDone();
    });
    {
        // Asked for: this pass pops up what it finds; without the question
        // when the user has pop-ups off, which keeps the question off too.
        const PassOptions::Override popUps = m_options->override({.popUp = true});
        GetAndDisplayMessages();
    }
    if (m_watch->lastCheckFailed() && m_security->lastCheckStopped()) {
        // One box in the program's words, or the question about the
        // certificate; one trusted now is checked with at once.
        if (m_security->tellStop(m_watch->account().address, m_lookup->foundAddress(),
                                 [this](const QString& text) { m_tray->message(text); }))
            QMetaObject::invokeMethod(this, &TStart::CheckNow1Click, Qt::QueuedConnection);
        return;
    }
    const bool several = m_others && m_others->several();
    if (several)
        m_others->setFirstOutcome(m_watch->lastCheckFailed() ? MailboxesPresenter::FirstOutcome::Failed
                                  : NewMailFound             ? MailboxesPresenter::FirstOutcome::News
                                                             : MailboxesPresenter::FirstOutcome::NothingNew);
    // With several mailboxes, "nothing new" waits for the others' answers.
    if (!NewMailFound && !(several && !m_watch->lastCheckFailed()))
        showNothingNew();
    else if (!m_announcer->lastFailure().isEmpty())
        m_tray->message(
            CheckReport::PassFailedBox(m_announcer->lastFailure(), m_announcer->lastFailureServerWords()));
}

void TStart::ForgetAnnounced()
{
    m_watch->forgetAnnounced();
    if (m_summary)
        m_summary->Clear();
}

void TStart::showNothingNew()
{
    const QString text =
        m_watch->lastCheckFailed()
            ? CheckReport::FailedBox(m_watch->lastCheckFailure(), m_watch->lastCheckServerWords())
            : CheckReport::NothingNew(userid->text(), m_watch->serverCount(), HintPrefix, HintSuffix);
    m_tray->message(text);
}

QString TStart::LastPassFailure() const
{
    return m_announcer ? m_announcer->lastFailure() : QString();
}

void TStart::PopUpAllMails()
{
    m_announcer->run(!m_userOptions->mailerPath.isEmpty());
}

void TStart::setNotifier(INotifier* notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (m_announcer)
        m_announcer->setNotifier(notifier);
    if (m_security)
        m_security->setNotifier(notifier);
    if (m_others)
        m_others->setNotifier(notifier);
    if (!m_notifier)
        return;
    // The notices' actions.
    connect(m_notifier, &INotifier::ActionInvoked, this, [this](const QString& key) {
        if (key == NewMailNotice::ShowSummaryAction)
            MailSummary1Click();
        else if (key == NewMailNotice::OpenMailerAction)
            RunMailer1Click();
    });
}

void TStart::setWakeUpWatcher(WakeUpWatcher* watcher)
{
    m_schedule->setWakeUpWatcher(watcher);
    // The other mailboxes' ticks wait for the network as the login window's do.
    if (m_mailboxes)
        m_mailboxes->setTickAllowed(
            [this](const MailboxAccount& account) { return !m_schedule->holdsBack(account.address); });
    // A resume checks the other mailboxes at once too, while their checks are on.
    if (watcher && m_mailboxes)
        connect(watcher, &WakeUpWatcher::WokeUp, m_mailboxes.get(), [this] {
            if (m_mailboxes->scheduled())
                m_mailboxes->checkAll();
        });
}

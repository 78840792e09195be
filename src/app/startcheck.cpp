// TStart: the mail check and the new-mail pop-ups.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/newmailannouncer.h"
#include "app/passoptions.h"
#include "app/popuptext.h"
#include "app/scopeguard.h"
#include "app/traypresence.h"
#include "platform/application.h"
#include "platform/beeper.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/wakeupwatcher.h"
#include "pop3/headertext.h"
#include "pop3/serveraddress.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <exception>
#include <utility>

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
    refreshServerSecurity();
    const MailboxWatch::CheckResult checked = m_watch->check(boxes ? 0 : NewMailAnnouncer::MaxMailsPerPass);
    m_lastCheckSecurity = !checked.queried && checked.security;
    // A kept list of announced mails that could not be read or saved: told once.
    if (const QString problem = m_watch->takeStoreProblem(); !problem.isEmpty())
        m_dialogs.Message(problem);
    tellSignInNotices(false);
    if (!checked.queried) {
        // A failed query says nothing about the mailbox: what was announced,
        // the list, the blinking and the icon stay; only the tooltip tells,
        // and for the connection's security a notice too.
        showCheckFailed();
        if (m_lastCheckSecurity && m_quietReports)
            noticeSecurityStop(checked.failure);
        return;
    }
    noteServerSecurity();
    if (m_wakeUp)
        m_wakeUp->CheckSucceeded(); // the server answered: the network is there
    m_announcer->clearFailure();
    // What the watch learnt of the server that changes how it tells new
    // mail is told once.
    if (const QString notice = m_watch->takeNotice(); !notice.isEmpty())
        m_tray->message(notice);

    SetSinglePlural(checked.count);
    // The tooltip keeps its count text while nothing new comes, but not the
    // failure that the check before this one told.
    if (checked.recovered && checked.count > 0)
        m_tray->setHint(countHint());
    if (checked.count > 0) {
        if (!Timer2->isActive())
            Timer2->start();
    } else {
        m_announcer->forgetUnseen(); // nothing left to tell
        m_tray->setHint(tr("No mails waiting"));
        if (Timer2->isActive()) {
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

    // With a notice to come, nothing is asked: the notice is the answer (its
    // actions open the summary), and no box holds up the next check.
    if (!m_options->current().ask || newMails < 2 || m_announcer->noticesAvailable()) {
        PopUpAllMails();
        return;
    }
    const QString question = HintPrefix + QString::number(newMails) + tr(" ] mails waiting for POP UP ") +
                             QLatin1String("\r\n") + tr(" Do you want all mails to pop up ?");
    if (m_dialogs.Confirm(question)) {
        PopUpAllMails();
        return;
    }
    // "No": the pass still lists the mails, silently.
    const PassOptions::Override silent = m_options->override({.sound = false, .popUp = false});
    PopUpAllMails();
}

void TStart::CheckForMailsNow()
{
    Timer1->stop();
    // Started again however the check ends, an exception included, so one
    // broken connection does not end the periodic checks. Only while
    // "&Enabled" is ticked: the user may have switched it off meanwhile.
    ScopeGuard restart([this] { restartCheckTimerIfEnabled(); });
    GetAndDisplayMessages();
}

void TStart::Timer1Timer()
{
    if (checkHeldBackByNetwork()) {
        // No check that can only fail: the tooltip says why, and the network's
        // return starts the check at once.
        m_tray->setHint(CheckReport::Fit(tr("Postlark: no network, no mail check"), CheckReport::MaxHint));
        restartCheckTimerIfEnabled();
        return;
    }
    if (!exchange().allows(MailboxExchange::Purpose::Tick)) {
        // Never inside another exchange: this tick is skipped, the next one
        // comes a full interval later.
        restartCheckTimerIfEnabled();
        return;
    }
    // Nobody waits for this check's answer: what goes wrong is told in the
    // tooltip, and the next tick tries again.
    const bool wasQuiet = std::exchange(m_quietReports, true);
    ScopeGuard loud([this, wasQuiet] { m_quietReports = wasQuiet; });
    try {
        CheckForMailsNow();
    } catch (const std::exception& error) {
        // One line: an error's own text may run over several.
        m_watch->abandonCheck(VisibleText(QString::fromUtf8(error.what()).simplified()));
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
    Timer1->stop();
    ScopeGuard restart([this] { restartCheckTimerIfEnabled(); });
    if (!offerSignInAgain())
        return;
    {
        // Asked for: this pass pops up what it finds; without the question
        // when the user has pop-ups off, which keeps the question off too.
        const PassOptions::Override popUps = m_options->override({.popUp = true});
        GetAndDisplayMessages();
    }
    if (m_watch->lastCheckFailed() && m_lastCheckSecurity) {
        // One box in the program's words, or the question about the
        // certificate; one trusted now is checked with at once.
        if (tellSecurityStop(m_watch->account().address,
                             [this](const QString& text) { m_tray->message(text); }))
            QMetaObject::invokeMethod(this, &TStart::CheckNow1Click, Qt::QueuedConnection);
        return;
    }
    if (!NewMailFound)
        showNothingNew();
    else if (!m_announcer->lastFailure().isEmpty())
        m_tray->message(CheckReport::PassFailedBox(m_announcer->lastFailure()));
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
            ? CheckReport::FailedBox(m_watch->lastCheckFailure())
            : CheckReport::NothingNew(userid->text(), m_watch->serverCount(), HintPrefix, HintSuffix);
    m_tray->message(text);
}

QString TStart::LastPassFailure() const
{
    return m_announcer ? m_announcer->lastFailure() : QString();
}

void TStart::PopUpAllMails()
{
    m_announcer->run(!m_form1->path->text().isEmpty());
}

void TStart::setNotifier(INotifier* notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (m_announcer)
        m_announcer->setNotifier(notifier);
    if (m_notifier)
        connect(m_notifier, &INotifier::ActionInvoked, this, &TStart::noticeAction);
}

void TStart::noticeAction(const QString& key)
{
    if (key == NewMailNotice::ShowSummaryAction)
        MailSummary1Click();
    else if (key == NewMailNotice::OpenMailerAction)
        RunMailer1Click();
}

void TStart::setWakeUpWatcher(WakeUpWatcher* watcher)
{
    if (m_wakeUp)
        disconnect(m_wakeUp, nullptr, this, nullptr);
    m_wakeUp = watcher;
    if (!m_wakeUp)
        return;
    connect(m_wakeUp, &WakeUpWatcher::WokeUp, this, &TStart::wokeUp);
    connect(m_wakeUp, &WakeUpWatcher::NetworkKnownDownChanged, this, &TStart::networkKnownDownChanged);
}

bool TStart::checkHeldBackByNetwork() const
{
    return m_wakeUp && m_wakeUp->HoldsBackCheck(ServerAddress::parse(m_watch->client().Host()).host(),
                                                std::chrono::milliseconds(Timer1->interval()));
}

void TStart::wokeUp()
{
    // Only a check that waits for its tick: none while checks are off, and
    // none inside a check or a pass (the timer is stopped then).
    if (!Timer1->isActive())
        return;
    Timer1->stop();
    Timer1Timer();
}

void TStart::networkKnownDownChanged()
{
    if (Timer1->isActive() && checkHeldBackByNetwork())
        m_tray->setHint(CheckReport::Fit(tr("Postlark: no network, no mail check"), CheckReport::MaxHint));
}

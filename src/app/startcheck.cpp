// TStart: the mail check and the new-mail pop-ups.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/failurereason.h"
#include "app/popuptext.h"
#include "app/scopeguard.h"
#include "platform/application.h"
#include "platform/beeper.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/scopedcheckboxes.h"
#include "platform/wakeupwatcher.h"
#include "pop3/headertext.h"
#include "pop3/mailboxexchange.h"
#include "pop3/pop3client.h"
#include "pop3/serveraddress.h"
#include "settings/form1.h"
#include "summary/samemail.h"
#include "summary/summary.h"

#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <climits>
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
    return HintPrefix + QString::number(MailCount) + HintSuffix;
}

bool TStart::connectAndStat()
{
    if (SignInBox->isChecked())
        return connectAndStatWithToken();
    m_tokenFailure.clear();
    // No connection, no status query: its login would only try again and
    // tell the same failure a second time.
    return pop->Connect() && pop->Stat();
}

namespace {
// The number after n, held at INT_MAX: a count the parser saturated never
// wraps round to announce everything again.
int numberAfter(int n)
{
    return n < INT_MAX ? n + 1 : INT_MAX;
}

// The server answered the command with "-ERR" and the session stands.
bool refusedByServer(const TPop3Client& pop)
{
    return pop.ProtocolState() == pop3Transaction && pop.LastResponse().startsWith(QLatin1Char('-'));
}
} // namespace

bool TStart::readMailIds(int count, std::optional<QStringList>& ids)
{
    ids.reset();
    if (m_serversWithoutUidl.contains(pop->Host()))
        return true;
    if (count <= 0) {
        ids = QStringList();
        return true;
    }
    // New mail comes at the end of the numbering: with the count unchanged
    // and the last mail's id the one known for it, nothing has changed, and
    // one short line says so instead of the whole listing.
    if (m_knownIds.size() == count) {
        if (pop->Uidl(count) && pop->MsgUidl() == m_knownIds.last()) {
            ids = m_knownIds;
            return true;
        }
        if (refusedByServer(*pop)) {
            m_serversWithoutUidl.insert(pop->Host());
            return true;
        }
        if (pop->ProtocolState() != pop3Transaction)
            return false;
    }
    return readIdListing(count, ids);
}

bool TStart::readIdListing(int count, std::optional<QStringList>& ids)
{
    ids.reset();
    QList<QPair<int, QString>> entries;
    pop->OnUidlLine = [this, &entries](QObject*) { entries.append({pop->MsgNum(), pop->MsgUidl()}); };
    ScopeGuard unbind([this] { pop->OnUidlLine = nullptr; });
    if (!pop->Uidl()) {
        if (!refusedByServer(*pop))
            return false;
        // A server without UIDL: new mail is told by the count, from now on.
        m_serversWithoutUidl.insert(pop->Host());
        return true;
    }
    // A listing that names a mail twice or shares an id between two mails
    // cannot tell mails apart: this check counts instead.
    ids = AnnouncedMails::IdsOf(entries, count);
    return true;
}

void TStart::GetAndDisplayMessages()
{
    // One exchange at a time: the callers that could arrive during one (a
    // command, a tick) hold back themselves; this is the last line. A delete
    // that holds the mailbox lets this check begin: it is the delete's re-check.
    const MailboxExchange::Turn turn = m_exchange.begin();
    if (!turn)
        return;

    const bool statSucceeded = connectAndStat();
    const int count = pop->MsgCount();
    std::optional<QStringList> ids;
    const bool queried = statSucceeded && readMailIds(count, ids);
    const FailureReason reason = FailureReason::of(*pop); // before QUIT's reply replaces it
    // Run as the summary's re-check, this QUIT ends the session its delete
    // left open, and with it the server deletes the mail marked there.
    pop->Quit();

    if (!queried) {
        // A failed query says nothing about the mailbox: what was announced,
        // the list, the blinking and the icon stay; only the tooltip tells.
        checkFailed(failureText(reason));
        return;
    }
    const bool recovered = std::exchange(m_lastCheckFailed, false);
    m_lastCheckFailure.clear();
    if (m_wakeUp)
        m_wakeUp->CheckSucceeded(); // the server answered: the network is there
    m_passFailure.clear();

    MailCount = count;
    SetSinglePlural(MailCount);
    // The tooltip keeps its count text while nothing new comes, but not the
    // failure that the check before this one told.
    if (recovered && MailCount > 0)
        setTrayHint(countHint());
    if (MailCount > 0) {
        if (!Timer2->isActive())
            Timer2->start();
    } else {
        setTrayHint(tr("No mails waiting"));
        if (Timer2->isActive()) {
            Timer2->stop();
            setTrayIcon(m_application.Icon());
        }
    }

    // How many mails are new; wide enough for every count the server can claim.
    qint64 newMails = 0;
    m_byIds = ids.has_value();
    if (m_byIds) {
        // By the ids: mails that went leave the set and their rows; a mail
        // not announced yet is new wherever it stands.
        m_pending = m_announced.Follow(*ids);
        m_knownIds = *ids;
        if (m_summary)
            m_summary->FollowIds(*ids);
        // Kept as the count would have it, for a session that must count.
        NextToPop = m_pending.isEmpty() ? numberAfter(MailCount) : m_pending.first().number;
        newMails = m_pending.size();
    } else {
        m_pending.clear();
        m_knownIds.clear();
        if (qint64(MailCount) + 1 < qint64(NextToPop)) {
            // Fewer mails than were announced: every mail now waiting is new.
            NextToPop = 1;
            if (m_summary)
                m_summary->Clear();
        }
        if (MailCount > 0)
            newMails = qint64(MailCount) - qMax(NextToPop, 1) + 1;
    }
    if (newMails <= 0) {
        NewMailFound = false;
        return;
    }
    NewMailFound = true;
    setTrayHint(countHint());

    if (!m_form1->ask->isChecked() || newMails < 2) {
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
    const ScopedCheckBoxes silent{{m_form1->PopUpChkBox, false}, {m_form1->Sound, false}};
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
        setTrayHint(CheckReport::Fit(tr("Postlark: no network, no mail check"), CheckReport::MaxHint));
        restartCheckTimerIfEnabled();
        return;
    }
    if (!m_exchange.isFree()) {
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
        pop->Quit(); // the next check starts on a fresh connection
        // One line: an error's own text may run over several.
        checkFailed(VisibleText(QString::fromUtf8(error.what()).simplified()));
    }
}

void TStart::checkFailed(const QString& reason)
{
    NewMailFound = false;
    m_lastCheckFailed = true;
    m_lastCheckFailure = reason;
    setTrayHint(CheckReport::FailedHint(m_lastCheckFailure));
}

void TStart::CheckNow1Click()
{
    if (!m_exchange.isFree())
        return; // refused quietly: the running exchange reports for itself
    Timer1->stop();
    ScopeGuard restart([this] { restartCheckTimerIfEnabled(); });
    if (!offerSignInAgain())
        return;
    {
        // Asked for: this pass pops up what it finds, without the question.
        // Putting the pop-up box back unticks the question box again.
        const bool popUpsOff = !m_form1->PopUpChkBox->isChecked();
        const ScopedCheckBoxes popUps{{popUpsOff ? m_form1->PopUpChkBox : nullptr, true}};
        if (popUpsOff)
            m_form1->ask->setChecked(false);
        GetAndDisplayMessages();
    }
    if (!NewMailFound)
        showNothingNew();
    else if (!m_passFailure.isEmpty())
        messageWithoutTray(CheckReport::PassFailedBox(m_passFailure));
}

void TStart::ForgetAnnounced()
{
    NextToPop = 1;
    m_announced.Clear();
    m_knownIds.clear();
    m_pending.clear();
    if (m_summary)
        m_summary->Clear();
}

void TStart::showNothingNew()
{
    const QString text =
        m_lastCheckFailed ? CheckReport::FailedBox(m_lastCheckFailure)
                          : CheckReport::NothingNew(userid->text(), pop->MsgCount(), HintPrefix, HintSuffix);
    messageWithoutTray(text);
}

void TStart::PopUpAllMails()
{
    m_passFailure.clear();
    // With "Notify" ticked and a notification server there, the pass's
    // mails are one notice at its end, instead of a box each; no server,
    // and the boxes are shown.
    m_noticePass = m_form1->Notify->isChecked() && m_notifier && m_notifier->IsAvailable();
    m_noticeMails.clear();
    int announced = 0; // with a beep, a box or the notice
    int listed = 0;
    int withoutBox = 0;
    while (listed < MaxMailsPerPass) {
        // A mail shown in a box is read right before its box, in a session
        // of its own, so the box shows the mailbox as it is then and no
        // session waits for the user. Mails shown without one are read
        // together in one session.
        const bool announce =
            announced < MaxAnnouncedPerPass &&
            (m_form1->PopUpChkBox->isChecked() || m_form1->Sound->isChecked() || m_noticePass);
        const bool oneByOne = announce && m_form1->PopUpChkBox->isChecked() && !m_noticePass;
        bool complete = true;
        const QList<FetchedMail> fetched = fetchNewMails(oneByOne ? 1 : MaxMailsPerPass - listed, complete);
        if (fetched.isEmpty())
            break;
        listed += int(fetched.size());
        const int told = announce ? int(qMin<qsizetype>(fetched.size(), MaxAnnouncedPerPass - announced)) : 0;
        announced += told;
        if (m_form1->PopUpChkBox->isChecked())
            withoutBox += int(fetched.size()) - told;
        showFetchedMails(fetched.mid(0, told), true);
        showFetchedMails(fetched.mid(told), false);
        if (complete || !m_passFailure.isEmpty())
            break;
    }
    if (withoutBox > 0 && m_passFailure.isEmpty() && !m_noticePass)
        setTrayHint(CheckReport::Fit(countHint() + tr("; %n new without a box", nullptr, withoutBox),
                                     CheckReport::MaxHint));
    if (m_noticePass && !m_noticeMails.isEmpty())
        m_notifier->Show(NewMailNotice::Build(m_noticeMails, !m_form1->path->text().isEmpty()));
    m_noticePass = false;
    m_noticeMails.clear();
}

void TStart::passFailed(const QString& reason)
{
    m_passFailure = reason;
    setTrayHint(CheckReport::PassFailedHint(reason));
}

bool TStart::chooseMailsToFetch(int limit, QList<NewMail>& chosen, bool& complete)
{
    chosen.clear();
    complete = true;
    if (!m_byIds) {
        if (MailCount < NextToPop)
            return true; // removed meanwhile: nothing to read
        const qint64 first = qMax(NextToPop, 1);
        const qint64 last = qMin<qint64>(MailCount, first + limit - 1);
        for (qint64 number = first; number <= last; ++number)
            chosen.append({int(number), QString()});
        complete = last >= MailCount;
        return true;
    }
    if (m_pending.isEmpty())
        return true;
    // The mailbox may have changed since the check: a mail is read only
    // while its number still holds its id. One mail asks for its own id; a
    // mail that moved, or several mails, take the whole listing.
    if (limit == 1 || m_pending.size() == 1) {
        const NewMail next = m_pending.first();
        if (pop->Uidl(next.number) && pop->MsgUidl() == next.uidl) {
            chosen.append(next);
            complete = m_pending.size() == 1;
            return true;
        }
        if (pop->ProtocolState() != pop3Transaction)
            return false;
    }
    std::optional<QStringList> ids;
    if (!readIdListing(MailCount, ids) || !ids)
        return false;
    QHash<QString, int> numberOf;
    for (int i = 0; i < ids->size(); ++i)
        numberOf.insert(ids->at(i), i + 1);
    QList<NewMail> still;
    for (const NewMail& mail : std::as_const(m_pending)) {
        const auto found = numberOf.constFind(mail.uidl);
        if (found != numberOf.constEnd())
            still.append({*found, mail.uidl});
    }
    m_pending = still;
    chosen = m_pending.mid(0, limit);
    complete = chosen.size() == m_pending.size();
    return true;
}

QList<TStart::FetchedMail> TStart::fetchNewMails(int limit, bool& complete)
{
    complete = true;
    QList<FetchedMail> fetched;
    if (!connectAndStat()) {
        // The mailbox cannot be read now; the mails not yet announced wait
        // for the next check.
        const FailureReason reason = FailureReason::of(*pop);
        pop->Quit();
        passFailed(failureText(reason));
        return fetched;
    }
    // Mails that arrive during a pass are announced in the same pass.
    MailCount = pop->MsgCount();
    QList<NewMail> chosen;
    if (!chooseMailsToFetch(limit, chosen, complete)) {
        const FailureReason reason = FailureReason::of(*pop);
        pop->Quit();
        passFailed(pop->ProtocolState() == pop3Transaction
                       ? tr("the server's list of mail ids was not understood")
                       : reason.text());
        return fetched;
    }
    // Several mails go out in one stream of commands where the server says
    // it takes them (RFC 2449 PIPELINING), so the pass waits for the server
    // once and not twice per mail.
    // The connection asked CAPA when it began.
    int window = 1;
    if (chosen.size() > 1 && pop->HasCapability(QStringLiteral("PIPELINING")))
        window = PipelineWindow;
    QList<int> numbers;
    numbers.reserve(chosen.size());
    for (const NewMail& mail : std::as_const(chosen))
        numbers.append(mail.number);
    fetched.reserve(chosen.size());
    m_capture.Reset();
    m_digest.Reset();
    const bool read = pop->ListAndTop(numbers, window, [&](int number) {
        fetched.append({number, chosen[fetched.size()].uidl, pop->MsgSize(),
                        DecodeHeaderText(m_capture.FromPart()), DecodeHeaderText(m_capture.SubjectPart()),
                        m_capture.HeaderText(), m_digest.Result()});
        m_capture.Reset();
        m_digest.Reset();
    });
    if (!read) {
        // Not announced, no empty box: the next check tries it again.
        const FailureReason reason = FailureReason::of(*pop);
        pop->Quit();
        passFailed(reason.text());
        complete = false;
        return fetched;
    }
    pop->Quit();
    return fetched;
}

void TStart::markAnnounced(const FetchedMail& mail)
{
    if (mail.uidl.isEmpty()) {
        NextToPop = numberAfter(mail.number);
        return;
    }
    m_announced.Add(mail.uidl);
    if (!m_pending.isEmpty() && m_pending.first().uidl == mail.uidl)
        m_pending.removeFirst();
    NextToPop = m_pending.isEmpty() ? qMax(NextToPop, numberAfter(mail.number)) : m_pending.first().number;
}

void TStart::showFetchedMails(const QList<FetchedMail>& mails, bool announce)
{
    for (const FetchedMail& mail : mails) {
        if (m_summary)
            m_summary->AddListedMail(
                {mail.number, mail.octets, mail.from, mail.subject, mail.uidl, mail.headerDigest});
        SetSinglePlural(MailCount);
        const QString countText = countHint();
        setTrayHint(countText);
        // One notice gets one beep, as one box does.
        if (announce && m_form1->Sound->isChecked() && !(m_noticePass && !m_noticeMails.isEmpty()))
            m_beeper.Beep();
        if (announce && m_noticePass)
            m_noticeMails << NewMailNotice::Mail{mail.from, mail.subject};
        else if (announce && m_form1->PopUpChkBox->isChecked())
            messageWithoutTray(PopUpText::Build(countText, mail.headerText));
        // Only once it was shown: a box that never came back leaves the
        // mail to the next check.
        markAnnounced(mail);
    }
}

void TStart::popMessageLine(QObject* sender)
{
    Q_UNUSED(sender);
    m_capture.Take(pop->LastResponse());
    m_digest.Take(pop->LastResponse());
}

void TStart::setNotifier(INotifier* notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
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
    return m_wakeUp && m_wakeUp->HoldsBackCheck(ServerAddress::parse(pop->Host()).host(),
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
        setTrayHint(CheckReport::Fit(tr("Postlark: no network, no mail check"), CheckReport::MaxHint));
}

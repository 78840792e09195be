#include "app/mailboxespresenter.h"

#include "app/checkreport.h"
#include "app/checkschedule.h"
#include "app/mailboxeshint.h"
#include "app/newmailannouncer.h"
#include "app/passoptions.h"
#include "app/popuptext.h"
#include "app/summarymailbox.h"
#include "app/traypresence.h"
#include "platform/desktopnotifier.h"
#include "summary/summary.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <utility>

MailboxesPresenter::MailboxesPresenter(MailboxSet& set, MailboxWatch& first, NewMailAnnouncer& announcer,
                                       PassOptions& options, TrayPresence& tray, QObject* parent)
    : QObject(parent), m_set(set), m_first(first), m_announcer(announcer), m_options(options), m_tray(tray)
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &MailboxesPresenter::tellWaiting);
    connect(&m_set, &MailboxSet::checked, this, &MailboxesPresenter::checked);
    connect(&m_set, &MailboxSet::heldBackChanged, &m_tray, &TrayPresence::refreshHint);
    connect(&m_set, &MailboxSet::roundDone, this, [this] {
        m_roundDone = true;
        endRoundIfDone();
    });
    connect(&m_set, &MailboxSet::entriesChanged, this, [this] {
        followEntries();
        m_tray.refreshHint();
        // A mailbox that went has nothing left to tell.
        m_waiting.removeIf([this](const QString& key) { return !m_set.find(key); });
        m_answered.removeIf([this](const auto& it) { return !m_set.find(it.key()); });
        m_withoutBox.removeIf([this](const auto& it) { return !m_set.find(it.key()); });
    });
    m_tray.setHintComposer(
        [this](const QString& firstHint, int maxLength) { return hint(firstHint, maxLength); });
    m_announcer.setMailboxName([this] { return firstName(); });
}

MailboxesPresenter::~MailboxesPresenter()
{
    setSummary(nullptr);
    m_tray.setHintComposer({});
    m_announcer.setMailboxName({});
}

void MailboxesPresenter::setSummary(TSummary* summary)
{
    if (m_summary)
        for (const auto& [key, mailbox] : m_summaryMailboxes)
            m_summary->removeMailbox(mailbox.get());
    m_summaryMailboxes.clear();
    m_summary = summary;
    followEntries();
}

void MailboxesPresenter::followEntries()
{
    if (!m_summary)
        return;
    // A mailbox that went takes its rows with it.
    for (auto it = m_summaryMailboxes.begin(); it != m_summaryMailboxes.end();) {
        if (m_set.find(it->first)) {
            ++it;
            continue;
        }
        m_summary->removeMailbox(it->second.get());
        it = m_summaryMailboxes.erase(it);
    }
    for (const MailboxSet::Watched& watched : m_set.watched()) {
        if (m_summaryMailboxes.count(watched.key))
            continue;
        auto mailbox = std::make_unique<RunnerSummaryMailbox>(m_set, watched.key);
        m_summary->addMailbox(mailbox.get());
        m_summaryMailboxes.emplace(watched.key, std::move(mailbox));
    }
}

ISummaryMailbox* MailboxesPresenter::summaryMailbox(const QString& key) const
{
    const auto found = m_summaryMailboxes.find(key);
    return found == m_summaryMailboxes.end() ? nullptr : found->second.get();
}

bool MailboxesPresenter::several() const
{
    return !m_set.watched().empty();
}

QString MailboxesPresenter::firstName() const
{
    return several() ? MailboxSet::nameOf(m_first.account(), m_set.firstName()) : QString();
}

QString MailboxesPresenter::hint(const QString& firstHint, int maxLength) const
{
    if (!several())
        return firstHint;
    QList<MailboxesHint::Mailbox> mailboxes;
    mailboxes.append({firstName(), m_first.MailCount(), true,
                      m_first.lastCheckFailed() ? m_first.lastCheckFailure() : QString()});
    // What the login window's own tooltip would say besides its count.
    if (firstHint == m_announcer.withoutBoxHint())
        mailboxes.last().withoutBox = m_announcer.withoutBox();
    mailboxes.last().heldBack = firstHint == CheckSchedule::NoNetworkHint();
    for (const MailboxSet::Watched& watched : m_set.watched()) {
        const MailboxRunner& runner = *watched.runner;
        mailboxes.append({watched.name, runner.mailCount(), runner.hasChecked(),
                          runner.lastCheckFailed() ? runner.lastCheckFailure() : QString()});
        if (const auto found = m_withoutBox.constFind(watched.key);
            found != m_withoutBox.constEnd() && found->count == runner.mailCount())
            mailboxes.last().withoutBox = found->mails;
        mailboxes.last().heldBack = watched.heldBack;
    }
    return MailboxesHint::build(mailboxes, maxLength);
}

void MailboxesPresenter::checked(const QString& key)
{
    // What needs no box comes at once: the rows follow the mailbox (by the
    // ids, mails that went leave; by the count, fewer mails than announced
    // list every waiting one again), and the tooltip its count.
    const MailboxSet::Watched* watched = m_set.find(key);
    ISummaryMailbox* rows = summaryMailbox(key);
    if (watched && rows && m_summary) {
        const RunnerCheck& check = watched->runner->lastCheck();
        if (check.result.queried && check.result.ids && check.result.idsListed)
            m_summary->FollowIds(*check.result.ids, rows);
        else if (check.result.queried && check.result.startedOver)
            m_summary->Clear(rows);
    }
    // No mail left there: the next notice no longer tells its mails.
    if (watched && watched->runner->lastCheck().result.queried && watched->runner->mailCount() == 0)
        m_announcer.forgetUnseenOf(key);
    m_tray.refreshHint();
    if (!m_waiting.contains(key))
        m_waiting << key;
    tellWaiting();
}

void MailboxesPresenter::tellWaiting()
{
    // One at a time: a box shown here turns the loop, and another result may
    // come meanwhile; it waits for this one.
    if (m_telling)
        return;
    // The login window's exchange (its check, its boxes) goes first, and
    // during a round its report too; no box comes over a window or box
    // the user has open (what needs none, the rows and counts, does).
    if (!m_first.exchange().allows(MailboxExchange::Purpose::Tick) || (m_inRound && !m_firstDone) ||
        (QApplication::activeModalWidget() && boxesWaiting())) {
        if (!m_waiting.isEmpty())
            m_retry->start();
        return;
    }
    m_telling = true;
    {
        // "Check Now" pops up what it finds, in every mailbox.
        std::optional<PassOptions::Override> popUps;
        if (m_inRound && m_roundAsked)
            popUps.emplace(m_options.override({.popUp = true}));
        while (!m_waiting.isEmpty()) {
            // Results that came while the last one's boxes showed are asked
            // about as they come up, as those that waited before.
            askAboutWaiting();
            const QString key = m_waiting.takeFirst();
            const MailboxSet::Watched* watched = m_set.find(key);
            if (watched)
                tell(key, *watched->runner);
        }
    }
    m_telling = false;
    m_tray.refreshHint();
    if (m_othersWaitingTold)
        m_othersWaitingTold(othersWaiting());
    endRoundIfDone();
    emit tellingEnded();
}

bool MailboxesPresenter::boxesWaiting() const
{
    const bool boxes = m_announcer.showsBoxes() || (m_inRound && m_roundAsked);
    for (const QString& key : m_waiting) {
        const MailboxSet::Watched* watched = m_set.find(key);
        if (!watched)
            continue;
        const RunnerCheck& check = watched->runner->lastCheck();
        if ((boxes && !check.mails.isEmpty()) || !check.storeProblem.isEmpty() || !check.notice.isEmpty())
            return true;
    }
    return false;
}

qint64 MailboxesPresenter::othersWaiting() const
{
    qint64 waiting = 0;
    for (const MailboxSet::Watched& watched : m_set.watched())
        waiting += watched.runner->mailCount();
    return waiting;
}

bool MailboxesPresenter::asks() const
{
    const PassValues options = m_options.current();
    return m_ask && options.ask && options.popUp && !m_announcer.noticesAvailable();
}

QList<MailboxesPresenter::Asked> MailboxesPresenter::waitingNews() const
{
    QList<Asked> news;
    for (const QString& key : m_waiting) {
        const MailboxSet::Watched* watched = m_set.find(key);
        if (!watched || m_answered.contains(key))
            continue;
        const RunnerCheck& check = watched->runner->lastCheck();
        if (!check.skipped && check.result.queried && !check.mails.isEmpty())
            news.append({key, watched->name, check.mails.size()});
    }
    return news;
}

bool MailboxesPresenter::ask(const QList<Asked>& news)
{
    if (!m_ask)
        return true;
    qint64 total = 0;
    QStringList names;
    for (const Asked& asked : news) {
        total += asked.count;
        names << QStringLiteral("%1 (%2)").arg(asked.name).arg(asked.count);
    }
    // Counted as asked about while the question shows: a question that
    // comes meanwhile leaves them out.
    for (const Asked& asked : news)
        if (!asked.key.isEmpty())
            m_answered.insert(asked.key, true);
    const bool answer = m_ask(PopUpText::Question(total, names.join(QStringLiteral(", "))));
    for (const Asked& asked : news)
        if (!asked.key.isEmpty() && m_answered.contains(asked.key))
            m_answered.insert(asked.key, answer);
    if (m_inRound)
        m_roundAnswer = answer;
    return answer;
}

qint64 MailboxesPresenter::newsWaiting() const
{
    if (!asks())
        return 0;
    qint64 total = 0;
    for (const Asked& asked : waitingNews())
        total += asked.count;
    return total;
}

void MailboxesPresenter::awaitRound()
{
    if (!m_inRound || m_roundDone || !asks())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_set, &MailboxSet::roundDone, &loop, &QEventLoop::quit);
    limit.start(RoundWaitMs);
    loop.exec();
}

bool MailboxesPresenter::askWithFirst(qint64 firstNew)
{
    QList<Asked> news{{{}, firstName(), firstNew}};
    // The others' news that wait for its pass are asked about with it.
    if (asks())
        news.append(waitingNews());
    return ask(news);
}

void MailboxesPresenter::askAboutWaiting()
{
    if (!asks())
        return;
    const QList<Asked> news = waitingNews();
    if (m_inRound && m_roundAnswer) {
        // Asked in this round already: that answer stands.
        for (const Asked& asked : news)
            m_answered.insert(asked.key, *m_roundAnswer);
        return;
    }
    // One new mail pops up without a question, as the login window's does.
    if (newsWaiting() >= 2)
        ask(news);
}

void MailboxesPresenter::tell(const QString& key, MailboxRunner& runner)
{
    // An answer is for the news it was about: taken now, whatever this result holds.
    const auto answer = m_answered.constFind(key);
    const bool answeredNo = answer != m_answered.constEnd() && !*answer;
    m_answered.remove(key);
    // A copy, and the count of its check: while a box shows, the mailbox's
    // next check may replace the runner's result, or the runner may go.
    const RunnerCheck check = runner.lastCheck();
    const int count = runner.mailCount();
    if (check.skipped)
        return;
    const MailboxSet::Watched* watched = m_set.find(key);
    const QString name = watched ? watched->name : QString();
    if (!check.result.queried) {
        // What the mailbox has to tell once (its sign-in has ended, say)
        // comes with the check that failed for it.
        if (!check.notice.isEmpty())
            m_tray.message(check.notice);
        // Nobody asked for this one: the tooltip tells, and for the
        // connection's security a notice; after "Check Now", one box.
        if (m_inRound && m_roundAsked)
            m_roundFailures << CheckReport::FailedBox(name + QStringLiteral(": ") + check.result.failure,
                                                      check.result.serverWords);
        else if (check.result.security)
            noticeSecurityStop(key, name, check.result.failure);
        return;
    }
    m_securityTold.remove(key);
    if (m_inRound && m_roundAsked) {
        if (check.mails.isEmpty() && check.result.newMails <= 0) {
            m_roundQuiet << name;
            m_roundQuietWaiting += count;
        } else {
            m_roundNews = true;
        }
    }
    if (!check.storeProblem.isEmpty())
        m_tray.message(name + QStringLiteral(": ") + check.storeProblem);
    if (!check.notice.isEmpty())
        m_tray.message(check.notice);
    if (check.mails.isEmpty())
        return;
    m_tray.refreshHint();
    // "No": the mails are listed, silently.
    std::optional<PassOptions::Override> silent;
    if (answeredNo)
        silent.emplace(m_options.override({.sound = false, .popUp = false}));
    // A box names its mailbox, and gives that mailbox's count, as the login
    // window's boxes give its own.
    const QString countText = MailboxesHint::countText(count);
    int withoutBox = 0;
    const QList<Mail> told = m_announcer.announceRead(
        check.mails, key, name, countText, m_mailerChosen && m_mailerChosen(),
        [this, &key](const Mail& mail) {
            if (ISummaryMailbox* rows = summaryMailbox(key); rows && m_summary)
                m_summary->AddListedMail(mail, rows);
        },
        &withoutBox);
    // Its line says how many came without a box, as the login window's tooltip does.
    if (withoutBox > 0)
        m_withoutBox.insert(key, {count, withoutBox});
    else
        m_withoutBox.remove(key);
    // The runner may have gone while a box showed.
    if (const MailboxSet::Watched* still = m_set.find(key); still && still->runner.get() == &runner)
        runner.markAnnounced(told);
}

void MailboxesPresenter::noticeSecurityStop(const QString& key, const QString& name, const QString& failure)
{
    if (!m_options.user().notify || !m_notifier || !m_notifier->IsAvailable() ||
        m_securityTold.value(key) == failure)
        return;
    m_securityTold.insert(key, failure);
    m_notifier->Show(
        {QStringLiteral("Postlark"),
         CheckReport::FailedBox(name + QStringLiteral(": ") + failure) + QLatin1Char('\n') +
             tr("Choose \"Change...\" for this mailbox on the Mailboxes page of the settings to see "
                "the server's certificate."),
         {}});
}

void MailboxesPresenter::roundBegins(bool askedFor)
{
    m_roundAsked = askedFor;
    m_firstDone = false;
    m_roundDone = false;
    m_roundFailures.clear();
    m_firstOutcome = FirstOutcome::Failed;
    m_roundNews = false;
    m_roundQuiet.clear();
    m_roundQuietWaiting = 0;
    m_roundAnswer.reset();
    // A round begun while one runs goes on with its hold: the round's end
    // releases the notice once.
    if (!std::exchange(m_inRound, true))
        m_announcer.holdNotice();
    m_set.checkAll();
}

void MailboxesPresenter::roundFirstDone()
{
    m_firstDone = true;
    // What came during the login window's check is told now.
    tellWaiting();
}

void MailboxesPresenter::endRoundIfDone()
{
    if (!m_inRound || !m_firstDone || !m_roundDone || !m_waiting.isEmpty() || m_telling)
        return;
    m_inRound = false;
    m_roundAnswer.reset();
    m_announcer.releaseNotice(m_mailerChosen && m_mailerChosen());
    if (m_roundAsked)
        tellNothingNew();
    const QStringList failures = std::exchange(m_roundFailures, {});
    if (!failures.isEmpty())
        m_tray.message(failures.join(QStringLiteral("\r\n")));
}

void MailboxesPresenter::tellNothingNew()
{
    // New mail in any mailbox of the round is the answer; else the box names
    // every mailbox that was checked and found nothing new.
    if (m_roundNews || m_firstOutcome == FirstOutcome::News || !m_nothingNewText)
        return;
    QStringList names = std::exchange(m_roundQuiet, {});
    qint64 waiting = m_roundQuietWaiting;
    if (m_firstOutcome == FirstOutcome::NothingNew) {
        names.prepend(firstName());
        waiting += m_first.serverCount();
    }
    if (!names.isEmpty())
        m_tray.message(m_nothingNewText(names, waiting));
}

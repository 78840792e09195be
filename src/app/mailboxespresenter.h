// MailboxesPresenter: what the user sees of the mailboxes besides the login window's.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class INotifier;
class ISummaryMailbox;
class RunnerSummaryMailbox;
class TSummary;
class MailboxRunner;
class MailboxSet;
class MailboxWatch;
class NewMailAnnouncer;
class PassOptions;
class QTimer;
class TrayPresence;
struct Mail;

// What the user sees of the other mailboxes (MailboxSet): their new mails
// told as the login window's are (a beep, a box or the notice, each naming
// its mailbox), the tooltip's total and a line per mailbox, and their
// failures in the tooltip only. Nothing of theirs is told while the login
// window's mailbox is in an exchange (its boxes and waits come first), nor
// while a window or box is open modally: a result that arrives then waits.
//
// "Check Now" and the login check every mailbox at once: the notice is held
// until every one has answered, so the round gives one notice; after Check
// Now the failures of the others are then told in one box.
//
// With the question on ("Ask before popping more than one mail"), the news
// told together (those of one round, or of the results that waited together)
// are asked about once, naming their mailboxes: the login window's question
// takes in the others' news that wait for its pass, and in a round the answer
// stands for the mailboxes that answer after it. Mails asked about are
// announced then (popped up, or listed on "No"), so no question comes twice
// about the same mails.
class MailboxesPresenter : public QObject
{
    Q_OBJECT
public:
    // How often a result that waits for the login window's exchange looks again.
    static constexpr int RetryMs = 200;
    // How long the login window's question in a round waits for the
    // mailboxes that have not answered yet, so as to name them too.
    static constexpr int RoundWaitMs = 2000;

    MailboxesPresenter(MailboxSet& set, MailboxWatch& first, NewMailAnnouncer& announcer,
                       PassOptions& options, TrayPresence& tray, QObject* parent = nullptr);
    ~MailboxesPresenter() override;

    // The desktop's notification server, for a timer check of another
    // mailbox stopped for its connection's security; none: the tooltip only.
    void setNotifier(INotifier* notifier) { m_notifier = notifier; }
    // Whether a notice offers the mail program.
    void setMailerChosen(std::function<bool()> chosen) { m_mailerChosen = std::move(chosen); }
    // How the question is put to the user ("Confirm"); true for Yes. Unset:
    // nothing is asked, every new mail pops up.
    void setQuestion(std::function<bool(const QString& text)> ask) { m_ask = std::move(ask); }
    // The login window's question about firstNew mails of its own, with the
    // news of the other mailboxes that wait for its pass; their answer is
    // the same. Returns the answer.
    bool askWithFirst(qint64 firstNew);
    // How many new mails of the others wait to be told that the login
    // window's question would take in; 0 when no pass would ask now.
    qint64 newsWaiting() const;
    // Before the login window's question in a round: until every other
    // mailbox has answered, RoundWaitMs at the most (the loop turns).
    void awaitRound();
    // The summary window: each other mailbox is one of its mailboxes, whose
    // rows follow that mailbox's mails and whose Delete goes to its server.
    void setSummary(TSummary* summary);
    // Told after each result with the mails waiting in the other mailboxes
    // (the blinking goes on while there are any).
    void setOthersWaiting(std::function<void(qint64 waiting)> told) { m_othersWaitingTold = std::move(told); }
    qint64 othersWaiting() const;

    // More than one mailbox is watched.
    bool several() const;
    // Whether their news are being told now (a box or the question shows).
    bool telling() const { return m_telling; }
    // The login window's mailbox's name while several are watched; else empty.
    QString firstName() const;
    // The tooltip for the login window's hint (TrayPresence::HintComposer).
    QString hint(const QString& firstHint, int maxLength) const;

    // A round over every mailbox (Check Now, askedFor: its pop-ups and a box
    // of failures; the login): every other mailbox is checked too, and the
    // notice waits for all of them. roundFirstDone says that the login
    // window's check and pass have ended; what the others found is told
    // then, or as each answers later.
    void roundBegins(bool askedFor);
    void roundFirstDone();
    // How the login window's check of a Check Now round went: with several
    // mailboxes, "nothing new" is told once the round has ended, and only
    // when no mailbox of it brought new mail.
    enum class FirstOutcome
    {
        Failed,
        NothingNew,
        News
    };
    void setFirstOutcome(FirstOutcome outcome) { m_firstOutcome = outcome; }
    // The box text for mailboxes whose check found nothing new: their names
    // and the mails waiting in them.
    void setNothingNewText(std::function<QString(const QStringList& names, qint64 waiting)> text)
    {
        m_nothingNewText = std::move(text);
    }

signals:
    // Their news have been told: no box or question of theirs shows any more.
    void tellingEnded();

private:
    void checked(const QString& key);
    // A mailbox's name and how many of its mails one question is about.
    struct Asked
    {
        QString key; // empty: the login window's mailbox
        QString name;
        qint64 count = 0;
    };
    // The others' news waiting to be told, not answered for yet.
    QList<Asked> waitingNews() const;
    // Asks about the news, once; the answer stands for each other mailbox
    // among them (and, in a round, for the round).
    bool ask(const QList<Asked>& news);
    // Whether a pass would ask now: the question on, boxes, no notice.
    bool asks() const;
    // Before the waiting results are told: the question, when it is due.
    void askAboutWaiting();
    // Tells what waits, unless the login window's exchange runs.
    void tellWaiting();
    void tell(const QString& key, MailboxRunner& runner);
    // The "; n new without a box" of a mailbox's line: while its count is
    // the one of the pass that left those mails without a box.
    struct WithoutBox
    {
        int count = 0;
        int mails = 0;
    };
    QHash<QString, WithoutBox> m_withoutBox;
    // Whether telling what waits would show a box.
    bool boxesWaiting() const;
    void endRoundIfDone();
    void tellNothingNew();
    // One notice per mailbox and kind of stop, when notices are on.
    void noticeSecurityStop(const QString& key, const QString& name, const QString& failure);

    MailboxSet& m_set;
    MailboxWatch& m_first;
    NewMailAnnouncer& m_announcer;
    PassOptions& m_options;
    TrayPresence& m_tray;
    std::function<bool()> m_mailerChosen;
    // The other mailboxes as the summary sees them, by key.
    void followEntries();
    ISummaryMailbox* summaryMailbox(const QString& key) const;
    QPointer<TSummary> m_summary; // the program destroys it before the main window
    std::map<QString, std::unique_ptr<RunnerSummaryMailbox>> m_summaryMailboxes;
    std::function<void(qint64)> m_othersWaitingTold;
    QStringList m_waiting; // keys whose result is not told yet
    QTimer* m_retry = nullptr;
    bool m_telling = false;
    // During a round over every mailbox.
    bool m_inRound = false;
    bool m_roundAsked = false; // by Check Now
    bool m_firstDone = false;
    bool m_roundDone = false;
    QStringList m_roundFailures;
    FirstOutcome m_firstOutcome = FirstOutcome::Failed;
    bool m_roundNews = false;       // a mailbox of the round brought new mail
    QStringList m_roundQuiet;       // the other mailboxes whose check found nothing new
    qint64 m_roundQuietWaiting = 0; // and the mails waiting in them
    std::function<QString(const QStringList&, qint64)> m_nothingNewText;
    INotifier* m_notifier = nullptr;
    QHash<QString, QString> m_securityTold; // the stop each mailbox's last notice told
    std::function<bool(const QString&)> m_ask;
    QHash<QString, bool> m_answered;   // the answer for the news of each mailbox asked about
    std::optional<bool> m_roundAnswer; // the question's answer in this round
};

// NewMailAnnouncer: the pop-up pass: reads the new mails and tells the user of them.
#pragma once

#include "app/newmailnotice.h"
#include "app/unseenmails.h"
#include "watch/mail.h"
#include "watch/mailboxwatch.h"

#include <QList>
#include <QString>
#include <functional>

class IBeeper;
class INotifier;
class PassOptions;
class TrayPresence;
class TSummary;

// The pop-up pass over the mails a check found new: it reads them from the
// watch, gives each a summary row and the tooltip's count, and announces
// them as the options say: a beep, a box each, or one desktop notice for
// the pass; at most MaxAnnouncedPerPass of them with a beep or a box (a
// notice tells them all), and it lists at most MaxMailsPerPass (the next
// check goes on).
class NewMailAnnouncer
{
public:
    // A pass announces (beeps, boxes) at most this many mails; the rest get
    // their rows and the tooltip counts them.
    static constexpr int MaxAnnouncedPerPass = 10;
    // A pass lists at most this many mails; the next check goes on.
    static constexpr int MaxMailsPerPass = 20000;

    // countText(count) is the tooltip's text for count mails waiting.
    NewMailAnnouncer(MailboxWatch& watch, PassOptions& options, TrayPresence& tray, IBeeper& beeper,
                     std::function<QString(int count)> countText);

    void setSummary(TSummary* summary) { m_summary = summary; }
    // The desktop's notification server; none: boxes.
    void setNotifier(INotifier* notifier) { m_notifier = notifier; }
    // Whether this pass would show its mails in boxes (else the check may read them).
    bool showsBoxes() const;
    // Whether this pass would tell its mails in one desktop notice: then
    // nothing needs asking before it.
    bool noticesAvailable() const;
    // The user has seen the mails in the summary (or none waits): the next
    // notice tells only what comes after.
    void forgetUnseen() { m_unseen.clear(); }
    // Another mailbox (by its key) has no mail left: its mails leave the next notice.
    void forgetUnseenOf(const QString& mailboxKey) { m_unseen.clear(mailboxKey); }
    // The watch's mailbox has no mail left: its mails leave the next notice,
    // another mailbox's stay (with one mailbox, all go).
    void forgetWatchUnseen()
    {
        if (mailboxName().isEmpty())
            m_unseen.clear();
        else
            m_unseen.clear(UnseenMails::watchKey());
    }

    // With several mailboxes watched: the name of the watch's mailbox, which
    // its boxes and notice lines then give; empty (or unset) with one.
    void setMailboxName(std::function<QString()> name) { m_mailboxName = std::move(name); }

    // One pass; mailerChosen: a notice offers to open the mail program.
    void run(bool mailerChosen);
    // The pass over another mailbox's new mails, read already (in its
    // check's session): beep, box or notice line as run() gives them, each
    // box with countText and the mailbox's name; listed(mail) gives the row.
    // mailboxKey tells the mailbox's notice lines apart from another's.
    // Returns the mails told or listed, which are announced now; a box that
    // never came back leaves its mail and those after it to the next check.
    // *withoutBox, when given: how many of them had no box past the cap
    // while pop-ups were on.
    QList<Mail> announceRead(const QList<Mail>& mails, const QString& mailboxKey, const QString& mailbox,
                             const QString& countText, bool mailerChosen,
                             const std::function<void(const Mail&)>& listed, int* withoutBox = nullptr);
    // The tooltip the last pass left for the mails it listed without a box
    // past the cap ("...; n new without a box"), and how many they were;
    // empty and 0 when it listed none so.
    QString withoutBoxHint() const { return m_withoutBoxHint; }
    int withoutBox() const { return m_withoutBox; }
    // While held, the passes add their mails to the notice, and only
    // releaseNotice shows it: one notice for a check of every mailbox.
    void holdNotice();
    void releaseNotice(bool mailerChosen);
    // Why the last pass could not read a new mail, in short words; empty
    // when it could. With the server's own words when it refused.
    QString lastFailure() const { return m_failure; }
    QString lastFailureServerWords() const { return m_failureServerWords; }
    void clearFailure()
    {
        m_failure.clear();
        m_failureServerWords.clear();
    }

private:
    void failed(const MailboxWatch::FetchResult& read);
    // Rows, tooltip, beep and box (or the notice's line) for the mails read;
    // announce false gives rows only.
    void show(const QList<Mail>& mails, bool announce);
    // The notice of the mails told, unless a hold keeps it for its end.
    void showNotice(bool mailerChosen);
    QString mailboxName() const { return m_mailboxName ? m_mailboxName() : QString(); }

    MailboxWatch& m_watch;
    PassOptions& m_options;
    TrayPresence& m_tray;
    IBeeper& m_beeper;
    std::function<QString(int)> m_countText;
    TSummary* m_summary = nullptr;
    INotifier* m_notifier = nullptr;
    QString m_failure;
    QString m_failureServerWords;
    // During a pass told by one notice.
    bool m_noticePass = false;
    bool m_noticeBeeped = false; // that notice has had its beep
    // The mails told in notices since the summary was last opened: a
    // notice replaces the one before, so it tells them all.
    UnseenMails m_unseen;
    std::function<QString()> m_mailboxName;
    int m_noticeHolds = 0;
    QString m_withoutBoxHint;
    int m_withoutBox = 0;
    bool m_heldNews = false; // a pass told news while the notice was held
};

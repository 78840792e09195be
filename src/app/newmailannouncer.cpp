#include "app/newmailannouncer.h"

#include "app/checkreport.h"
#include "app/passoptions.h"
#include "app/popuptext.h"
#include "app/traypresence.h"
#include "platform/beeper.h"
#include "platform/desktopnotifier.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QCoreApplication>
#include <utility>

NewMailAnnouncer::NewMailAnnouncer(MailboxWatch& watch, PassOptions& options, TrayPresence& tray,
                                   IBeeper& beeper, std::function<QString(int count)> countText)
    : m_watch(watch), m_options(options), m_tray(tray), m_beeper(beeper), m_countText(std::move(countText))
{
}

bool NewMailAnnouncer::noticesAvailable() const
{
    return m_options.current().notify && m_notifier && m_notifier->IsAvailable();
}

bool NewMailAnnouncer::showsBoxes() const
{
    return m_options.current().popUp && !noticesAvailable();
}

void NewMailAnnouncer::run(bool mailerChosen)
{
    clearFailure();
    // With "Notify" ticked and a notification server there, the pass's
    // mails are one notice at its end, instead of a box each; no server,
    // and the boxes are shown.
    m_noticePass = noticesAvailable();
    m_noticeBeeped = false;
    bool noticeNews = false;
    // A notice tells every new mail of the pass: the cap is for boxes and beeps.
    const int cap = m_noticePass ? MaxMailsPerPass : MaxAnnouncedPerPass;
    int announced = 0; // with a beep, a box or the notice
    int listed = 0;
    int withoutBox = 0;
    while (listed < MaxMailsPerPass) {
        // A mail shown in a box is read right before its box, in a session
        // of its own, so the box shows the mailbox as it is then and no
        // session waits for the user. Mails shown without one are read
        // together in one session.
        const PassValues options = m_options.current();
        const bool announce = announced < cap && (options.popUp || options.sound || m_noticePass);
        const bool oneByOne = announce && options.popUp && !m_noticePass;
        const MailboxWatch::FetchResult read = m_watch.fetchNewMails(oneByOne ? 1 : MaxMailsPerPass - listed);
        if (!read.failure.isEmpty())
            failed(read);
        const QList<Mail>& fetched = read.mails;
        if (fetched.isEmpty())
            break;
        listed += int(fetched.size());
        const int told = announce ? int(qMin<qsizetype>(fetched.size(), cap - announced)) : 0;
        noticeNews = noticeNews || (m_noticePass && told > 0);
        announced += told;
        if (m_options.current().popUp)
            withoutBox += int(fetched.size()) - told;
        show(fetched.mid(0, told), true);
        show(fetched.mid(told), false);
        // Kept once a session's mails are shown, not once a mail.
        m_watch.saveAnnounced();
        if (read.complete || !m_failure.isEmpty())
            break;
    }
    if (withoutBox > 0 && m_failure.isEmpty() && !m_noticePass) {
        m_withoutBoxHint = CheckReport::Fit(
            m_countText(m_watch.MailCount()) +
                QCoreApplication::translate("TStart", "; %n new without a box", nullptr, withoutBox),
            CheckReport::MaxHint);
        m_withoutBox = withoutBox;
        m_tray.setHint(m_withoutBoxHint);
    } else if (listed > 0) {
        m_withoutBoxHint.clear();
        m_withoutBox = 0;
    }
    if (noticeNews)
        showNotice(mailerChosen);
    m_noticePass = false;
}

QList<Mail> NewMailAnnouncer::announceRead(const QList<Mail>& mails, const QString& mailboxKey,
                                           const QString& mailbox, const QString& countText,
                                           bool mailerChosen, const std::function<void(const Mail&)>& listed,
                                           int* withoutBox)
{
    const bool noticePass = noticesAvailable();
    const int cap = noticePass ? MaxMailsPerPass : MaxAnnouncedPerPass;
    bool beeped = false;
    bool noticeNews = false;
    QList<Mail> done;
    for (const Mail& mail : mails) {
        const PassValues options = m_options.current();
        const bool announce = done.size() < cap && (options.popUp || options.sound || noticePass);
        if (listed)
            listed(mail);
        if (announce && options.sound && !(noticePass && beeped))
            m_beeper.Beep();
        beeped = beeped || (announce && options.sound);
        if (announce && noticePass) {
            m_unseen.add(NewMailNotice::Mail{mail.from, mail.subject, mailbox}, mailboxKey);
            noticeNews = true;
        } else if (announce && options.popUp) {
            m_tray.message(PopUpText::Build(countText, mail.headerText, mailbox));
        } else if (!announce && options.popUp && !noticePass && withoutBox) {
            ++*withoutBox;
        }
        done << mail;
    }
    if (noticeNews)
        showNotice(mailerChosen);
    return done;
}

void NewMailAnnouncer::holdNotice()
{
    ++m_noticeHolds;
}

void NewMailAnnouncer::releaseNotice(bool mailerChosen)
{
    if (m_noticeHolds == 0 || --m_noticeHolds > 0)
        return;
    if (std::exchange(m_heldNews, false) && noticesAvailable())
        m_notifier->Show(m_unseen.notice(mailerChosen));
}

void NewMailAnnouncer::showNotice(bool mailerChosen)
{
    if (m_noticeHolds > 0) {
        m_heldNews = true;
        return;
    }
    m_notifier->Show(m_unseen.notice(mailerChosen));
}

void NewMailAnnouncer::failed(const MailboxWatch::FetchResult& read)
{
    m_failure = read.failure;
    m_failureServerWords = read.serverWords;
    m_tray.setHint(CheckReport::PassFailedHint(m_failure));
}

void NewMailAnnouncer::show(const QList<Mail>& mails, bool announce)
{
    for (const Mail& mail : mails) {
        if (m_summary)
            m_summary->AddListedMail(mail);
        const QString countText = m_countText(m_watch.MailCount());
        m_tray.setHint(countText);
        // One notice gets one beep, as one box does.
        if (announce && m_options.current().sound && !(m_noticePass && m_noticeBeeped))
            m_beeper.Beep();
        if (announce && m_noticePass) {
            m_noticeBeeped = true;
            m_unseen.add(NewMailNotice::Mail{mail.from, mail.subject, mailboxName()},
                         UnseenMails::watchKey());
        } else if (announce && m_options.current().popUp)
            m_tray.message(PopUpText::Build(countText, mail.headerText, mailboxName()));
        // Only once it was shown: a box that never came back leaves the
        // mail to the next check.
        m_watch.markAnnounced(mail);
    }
}

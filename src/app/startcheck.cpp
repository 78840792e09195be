// TStart: the mail check and the new-mail pop-ups.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/failurereason.h"
#include "app/popuptext.h"
#include "app/scopeguard.h"
#include "platform/application.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "pop3/headertext.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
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
    // No connection, no status query: its login would only try again and
    // tell the same failure a second time.
    return pop->Connect() && pop->Stat();
}

void TStart::GetAndDisplayMessages()
{
    // One exchange at a time: the callers that could arrive during one (a
    // command, a tick) hold back themselves; this is the last line.
    if (m_exchangeRunning)
        return;
    m_exchangeRunning = true;
    ScopeGuard done([this] { m_exchangeRunning = false; });

    const bool statSucceeded = connectAndStat();
    const int count = pop->MsgCount();
    const FailureReason reason = FailureReason::of(*pop); // before QUIT's reply replaces it
    pop->Quit();

    if (!statSucceeded) {
        // A failed query says nothing about the mailbox: what was announced,
        // the list, the blinking and the icon stay; only the tooltip tells.
        checkFailed(reason.text());
        return;
    }
    const bool recovered = std::exchange(m_lastCheckFailed, false);
    m_lastCheckFailure.clear();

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
    if (MailCount + 1 < NextToPop) {
        // Fewer mails than were announced: every mail now waiting is new.
        NextToPop = 1;
        if (m_summary)
            m_summary->Clear();
    }
    if (MailCount <= 0 || NextToPop > MailCount) {
        NewMailFound = false;
        return;
    }
    NewMailFound = true;
    setTrayHint(countHint());

    if (!m_form1->ask->isChecked() || MailCount - NextToPop < 1) {
        PopUpAllMails();
        return;
    }
    const QString question = HintPrefix + QString::number(MailCount - NextToPop + 1) +
                             tr(" ] mails waiting for POP UP ") + QLatin1String("\r\n") +
                             tr(" Do you want all mails to pop up ?");
    if (m_dialogs.Confirm(question)) {
        PopUpAllMails();
        return;
    }
    // "No": the pass still lists the mails, silently.
    QCheckBox* popUp = m_form1->PopUpChkBox;
    QCheckBox* sound = m_form1->Sound;
    const bool popUpWas = popUp->isChecked();
    const bool soundWas = sound->isChecked();
    ScopeGuard restore([=] {
        popUp->setChecked(popUpWas);
        sound->setChecked(soundWas);
    });
    popUp->setChecked(false);
    sound->setChecked(false);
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
    if (exchangeBusy()) {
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
    if (exchangeBusy())
        return; // refused quietly: the running exchange reports for itself
    Timer1->stop();
    ScopeGuard restart([this] { restartCheckTimerIfEnabled(); });
    {
        QCheckBox* popUp = m_form1->PopUpChkBox;
        const bool popUpWas = popUp->isChecked();
        ScopeGuard restore([=] { popUp->setChecked(popUpWas); });
        if (!popUpWas) {
            popUp->setChecked(true);
            m_form1->ask->setChecked(false);
        }
        GetAndDisplayMessages();
    }
    if (!NewMailFound)
        showNothingNew();
}

void TStart::ForgetAnnounced()
{
    NextToPop = 1;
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
    while (MailCount > 0 && NextToPop <= MailCount) {
        m_capture.Reset();
        const bool statSucceeded = connectAndStat();
        if (!statSucceeded) {
            // The mailbox cannot be read now; the mails not yet announced
            // wait for the next check.
            const FailureReason reason = FailureReason::of(*pop);
            pop->Quit();
            setTrayHint(CheckReport::FailedHint(reason.text()));
            break;
        }
        MailCount = pop->MsgCount();
        if (MailCount < NextToPop) {
            // Removed meanwhile: no row, box or beep for a mail not there.
            pop->Quit();
            break;
        }
        pop->setMsgNum(NextToPop);
        pop->List();
        pop->setMsgNum(NextToPop); // the reply has overwritten it
        pop->Top();
        pop->Quit();

        if (m_summary)
            m_summary->AddMail(QString::number(NextToPop), DecodeHeaderText(m_capture.FromPart()),
                               DecodeHeaderText(m_capture.SubjectPart()));
        SetSinglePlural(MailCount);
        const QString countText = countHint();
        setTrayHint(countText);
        if (m_form1->Sound->isChecked())
            m_beeper.Beep();
        if (m_form1->PopUpChkBox->isChecked())
            messageWithoutTray(PopUpText::Build(countText, m_capture.HeaderText()));
        ++NextToPop;
    }
}

void TStart::popMessageLine(QObject* sender)
{
    Q_UNUSED(sender);
    m_capture.Take(pop->LastResponse());
}

// TStart: the tray menu, the blinking, and the ways back to the user when
// the notification area cannot hold the icon.
#include "app/start.h"

#include "app/checkschedule.h"
#include "app/fallbackwindow.h"
#include "app/newmailannouncer.h"
#include "app/popmenu.h"
#include "app/scopeguard.h"
#include "app/traypresence.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/eoutofresources.h"
#include "platform/launcher.h"
#include "platform/programicons.h"
#include "settings/form1.h"
#include "settings/useroptions.h"
#include "summary/summary.h"
#include "tray/trayicon.h"
#include "watch/mailboxwatch.h"

#include <QAction>
#include <QLineEdit>
#include <QTimer>

bool TStart::CheckEnabled() const
{
    return popmenu->Enabled->isChecked();
}

void TStart::Timer2Timer()
{
    if (BlinkPhase == 0)
        m_tray->setIcon(SummaryIcon());
    else
        m_tray->setIcon(m_application.Icon());
    BlinkPhase = (BlinkPhase + 1) % 2;
}

void TStart::EnabledClick()
{
    popmenu->Enabled->setChecked(!popmenu->Enabled->isChecked());
    enabledChanged();
}

void TStart::enabledChanged()
{
    if (CheckEnabled()) {
        Timer1->start(); // the first check comes one full interval later
        if (m_watch->serverCount() <= 0)
            m_tray->setIcon(m_application.Icon());
        else if (!Timer2->isActive())
            Timer2->start();
    } else {
        Timer1->stop();
        Timer2->stop();
        m_tray->setIcon(SettingsIcon());
    }
    scheduleOthers();
}

void TStart::MailSummary1Click()
{
    // The summary can delete on the server, so it waits for a running
    // exchange to end: refused quietly, the user can pick it again.
    if (!exchange().allows(MailboxExchange::Purpose::Command))
        return;
    const ScopeGuard paused = m_schedule->pause();
    m_application.Restore();
    m_announcer->forgetUnseen(); // seen now: the next notice starts afresh
    ShowModal(*m_summary);
    m_tray->minimize();
    // Refreshes the client's count only; the announcements stay as they are.
    const MailboxExchange::Turn turn = exchange().begin(MailboxExchange::Purpose::Command);
    if (!turn)
        return;
    m_watch->refreshCount();
}

void TStart::Options1Click()
{
    // As the other commands: not inside an exchange. The window saves what
    // it shows, and what it shows is the user's own choice in any case.
    if (!exchange().allows(MailboxExchange::Purpose::Command))
        return;
    m_application.Restore();
    ShowModal(settingsWindow());
    scheduleOthers(); // at the interval the window may have changed
    m_tray->minimize();
}

void TStart::RunMailer1Click()
{
    startMailer(tr("Default messanger is not selected, Please select in the Settings...."));
}

void TStart::TrayDblClick(QObject* sender)
{
    Q_UNUSED(sender);
    startMailer(tr("Default mailer is not selected, Please select in the Settings.."));
}

void TStart::startMailer(const QString& notSelectedText)
{
    const QString path = m_userOptions->mailerPath;
    if (path.isEmpty()) {
        m_tray->message(notSelectedText);
        return;
    }
    // The launcher cuts the line to its limit itself, and says so when the
    // cut is why it cannot start the program.
    QString whyNot;
    if (!m_launcher.StartProgram(path, whyNot))
        m_tray->message(tr("The mail program could not be started: %1.").arg(whyNot));
}

void TStart::Help1Click()
{
    m_launcher.ShowHelp(m_application.HelpFile(), 1);
}

void TStart::Exit1Click()
{
    m_application.Terminate();
}

void TStart::BringForward()
{
    if (!m_loggedIn) {
        show();
        raise();
        activateWindow();
        return;
    }
    m_tray->bringForward();
    m_tray->message(tr("Postlark is already running"));
}

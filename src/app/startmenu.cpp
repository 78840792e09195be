// TStart: the tray menu, the blinking, and the ways back to the user when
// the notification area cannot hold the icon.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/fallbackwindow.h"
#include "app/popmenu.h"
#include "app/scopeguard.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/eoutofresources.h"
#include "platform/launcher.h"
#include "platform/programicons.h"
#include "settings/form1.h"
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

void TStart::restartCheckTimerIfEnabled()
{
    if (CheckEnabled())
        Timer1->start();
}

void TStart::Timer2Timer()
{
    if (BlinkPhase == 0)
        setTrayIcon(SummaryIcon());
    else
        setTrayIcon(m_application.Icon());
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
            setTrayIcon(m_application.Icon());
        else if (!Timer2->isActive())
            Timer2->start();
    } else {
        Timer1->stop();
        Timer2->stop();
        setTrayIcon(SettingsIcon());
    }
}

void TStart::MailSummary1Click()
{
    // The summary can delete on the server, so it waits for a running
    // exchange to end: refused quietly, the user can pick it again.
    if (!exchange().allows(MailboxExchange::Purpose::Command))
        return;
    Timer1->stop();
    ScopeGuard restart([this] { restartCheckTimerIfEnabled(); });
    m_application.Restore();
    ShowModal(*m_summary);
    minimizeToTray();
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
    ShowModal(*m_form1);
    minimizeToTray();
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
    const QString path = m_form1->path->text();
    if (path.isEmpty()) {
        messageWithoutTray(notSelectedText);
        return;
    }
    // The launcher cuts the line to its limit itself, and says so when the
    // cut is why it cannot start the program.
    QString whyNot;
    if (!m_launcher.StartProgram(path, whyNot))
        messageWithoutTray(tr("The mail program could not be started: %1.").arg(whyNot));
}

void TStart::Help1Click()
{
    m_launcher.ShowHelp(m_application.HelpFile(), 1);
}

void TStart::Exit1Click()
{
    m_application.Terminate();
}

void TStart::setTrayHint(const QString& hint)
{
    Tray->setHint(hint);
    if (m_fallback)
        m_fallback->setStatusText(hint);
}

void TStart::setTrayIcon(const QIcon& icon)
{
    Tray->setIcon(icon);
    if (m_fallback)
        m_fallback->setWindowIcon(icon);
}

void TStart::setTrayActive(bool active)
{
    try {
        Tray->setActive(active);
    } catch (const EOutOfResources&) {
        // The fallback window below takes the icon's place.
    }
    if (active)
        showTrayFallbackIfNeeded();
}

void TStart::minimizeToTray()
{
    try {
        m_application.Minimize();
    } catch (const EOutOfResources&) {
        // The fallback window below takes the icon's place; the next
        // minimise tries the icon again.
    }
    showTrayFallbackIfNeeded();
}

void TStart::showTrayFallbackIfNeeded()
{
    const bool iconShown = Tray->Active() && Tray->NewShell() && !Tray->NeedAdd();
    if (!m_trayWatch) {
        m_trayWatch = new QTimer(this);
        m_trayWatch->setInterval(TrayWatchInterval);
        connect(m_trayWatch, &QTimer::timeout, this, &TStart::watchTrayPanel);
    }
    if (!m_application.IsMinimized() || iconShown) {
        if (m_fallback)
            m_fallback->hide();
        if (m_trayRetry)
            m_trayRetry->stop();
        // The panel may go away while the program runs (it crashed, the
        // desktop was changed), and the icon with it.
        if (m_application.IsMinimized() && !m_trayWatch->isActive())
            m_trayWatch->start();
        else if (!m_application.IsMinimized())
            m_trayWatch->stop();
        return;
    }
    m_trayWatch->stop();
    if (!m_fallback) {
        m_fallback = new FallbackWindow(*popmenu, this);
        m_fallback->setWindowIcon(Tray->Icon());
        m_trayRetry = new QTimer(this);
        m_trayRetry->setInterval(TrayRetryInterval);
        connect(m_trayRetry, &QTimer::timeout, this, &TStart::retryTrayIcon);
    }
    m_fallback->setStatusText(Tray->Hint().isEmpty() ? m_application.Title() : Tray->Hint());
    m_fallback->show();
    // The desktop's panel may come later (a program started at login).
    if (!m_trayRetry->isActive())
        m_trayRetry->start();
}

void TStart::retryTrayIcon()
{
    // Re-activating while minimised adds the icon if the desktop now takes it.
    try {
        if (m_application.IsMinimized())
            Tray->setActive(true);
    } catch (const EOutOfResources&) {
        // Still refused: the fallback window stays and this tries again.
    }
    showTrayFallbackIfNeeded();
}

void TStart::watchTrayPanel()
{
    const bool iconShown = Tray->Active() && Tray->NewShell() && !Tray->NeedAdd();
    if (!iconShown || m_notificationArea.IsAvailable())
        return;
    // The panel is gone: the icon is taken back, and the try to show it
    // again brings the fallback window and its retries, as at a start
    // without a panel.
    Tray->setActive(false);
    setTrayActive(true);
}

void TStart::messageWithoutTray(const QString& text)
{
    setTrayActive(false);
    ScopeGuard back([this] { setTrayActive(true); });
    m_dialogs.Message(text);
}

void TStart::BringForward()
{
    if (!m_loggedIn) {
        show();
        raise();
        activateWindow();
        return;
    }
    if (m_fallback && m_fallback->isVisible()) {
        m_fallback->showNormal();
        m_fallback->raise();
        m_fallback->activateWindow();
    }
    messageWithoutTray(tr("Postlark is already running"));
}

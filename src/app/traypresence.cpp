#include "app/traypresence.h"

#include "app/fallbackwindow.h"
#include "app/popmenu.h"
#include "app/scopeguard.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/eoutofresources.h"
#include "platform/notificationarea.h"
#include "tray/trayicon.h"

#include <QTimer>
#include <QWidget>

TrayPresence::TrayPresence(TApplication& application, INotificationArea& area, IDialogs& dialogs,
                           PopMenu& menu, QWidget* owner)
    : QObject(owner), m_application(application), m_area(area), m_dialogs(dialogs), m_menu(menu),
      m_owner(owner)
{
    // The tray icon takes the application's icon as it is now: the program
    // file's, until the main window's first activation.
    m_icon = new TTrayIcon(area, application, owner);
    m_icon->setObjectName(QStringLiteral("Tray"));
    m_icon->setActive(true);
    m_icon->setPopupMenu(&menu);
    m_icon->setSeparateIcon(false);
    connect(&area, &INotificationArea::AvailabilityChanged, this, &TrayPresence::availabilityChanged);
}

void TrayPresence::setHint(const QString& hint)
{
    m_firstHint = hint;
    QString shown = hint;
    QString windowText = hint;
    if (m_composer) {
        shown = m_composer(hint, m_area.MaxTipLength());
        // The window in the icon's stead has room for every line.
        windowText = m_composer(hint, NotifyIconData::MaxLongTip);
    }
    m_icon->setHint(shown);
    if (m_fallback)
        m_fallback->setStatusText(windowText);
}

void TrayPresence::setHintComposer(HintComposer composer)
{
    m_composer = std::move(composer);
    refreshHint();
}

void TrayPresence::refreshHint()
{
    // Before the first hint, the icon keeps the program's name.
    if (!m_firstHint.isEmpty())
        setHint(m_firstHint);
}

void TrayPresence::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
    if (m_fallback)
        m_fallback->setWindowIcon(icon);
    // A blinking icon changes more often than the panel is watched: the
    // look at the panel comes with the first change after the watch's
    // interval, and the watch's own timer, put back whenever less than half
    // of its interval is left, wakes the program only while the icon rests.
    if (m_watch && m_watch->isActive()) {
        if (m_watch->remainingTime() < m_watch->interval() / 2)
            m_watch->start();
        if (m_sinceWatch.hasExpired(m_watch->interval()))
            watchPanel();
    }
}

void TrayPresence::setActive(bool active)
{
    try {
        m_icon->setActive(active);
    } catch (const EOutOfResources&) {
        // The fallback window below takes the icon's place.
    }
    if (active)
        showFallbackIfNeeded();
}

void TrayPresence::minimize()
{
    try {
        m_application.Minimize();
    } catch (const EOutOfResources&) {
        // The fallback window below takes the icon's place; the next
        // minimise tries the icon again.
    }
    showFallbackIfNeeded();
    // Only a tray that has the icon says how long a tooltip it shows.
    if (m_composer)
        refreshHint();
}

void TrayPresence::showFallbackIfNeeded()
{
    const bool iconShown = m_icon->Active() && m_icon->NewShell() && !m_icon->NeedAdd();
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(WatchInterval);
        connect(m_watch, &QTimer::timeout, this, &TrayPresence::watchPanel);
    }
    if (!m_application.IsMinimized() || iconShown) {
        if (m_fallback)
            m_fallback->hide();
        if (m_retry)
            m_retry->stop();
        // The panel may go away while the program runs (it crashed, the
        // desktop was changed), and the icon with it. A notification area
        // that tells so needs no asking every few seconds.
        const bool told = m_area.TellsAvailability();
        if (m_application.IsMinimized() && !told && !m_watch->isActive()) {
            m_watch->start();
            m_sinceWatch.start();
        } else if (!m_application.IsMinimized() || told)
            m_watch->stop();
        return;
    }
    m_watch->stop();
    if (!m_fallback) {
        m_fallback = new FallbackWindow(m_menu, m_owner);
        m_fallback->setWindowIcon(m_icon->Icon());
        m_retry = new QTimer(this);
        m_retry->setInterval(RetryInterval);
        connect(m_retry, &QTimer::timeout, this, &TrayPresence::retryIcon);
    }
    m_fallback->setStatusText(m_icon->Hint().isEmpty() ? m_application.Title() : m_icon->Hint());
    m_fallback->show();
    // The desktop's panel may come later (a program started at login).
    if (!m_retry->isActive())
        m_retry->start();
}

void TrayPresence::retryIcon()
{
    // Re-activating while minimised adds the icon if the desktop now takes it.
    try {
        if (m_application.IsMinimized())
            m_icon->setActive(true);
    } catch (const EOutOfResources&) {
        // Still refused: the fallback window stays and this tries again.
    }
    showFallbackIfNeeded();
}

void TrayPresence::availabilityChanged()
{
    if (m_fallback && m_fallback->isVisible())
        retryIcon(); // the panel may be back
    else
        watchPanel(); // the panel may be gone
}

void TrayPresence::watchPanel()
{
    m_sinceWatch.start();
    const bool iconShown = m_icon->Active() && m_icon->NewShell() && !m_icon->NeedAdd();
    if (!iconShown || m_area.IsAvailable())
        return;
    // The panel is gone: the icon is taken back, and the try to show it
    // again brings the fallback window and its retries, as at a start
    // without a panel.
    m_icon->setActive(false);
    setActive(true);
}

void TrayPresence::message(const QString& text)
{
    setActive(false);
    ScopeGuard back([this] { setActive(true); });
    m_dialogs.Message(text);
}

void TrayPresence::bringForward()
{
    if (m_fallback && m_fallback->isVisible()) {
        m_fallback->showNormal();
        m_fallback->raise();
        m_fallback->activateWindow();
    }
}

// CheckSchedule: the check timer's runs, the ticks it skips, and the checks a wake-up starts.
#include "app/checkschedule.h"

#include "app/checkreport.h"
#include "app/traypresence.h"
#include "platform/wakeupwatcher.h"
#include "pop3/pop3client.h"
#include "pop3/serveraddress.h"
#include "watch/mailboxwatch.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <chrono>

CheckSchedule::CheckSchedule(QTimer& timer, const QAction& enabled, MailboxWatch& watch, TrayPresence& tray,
                             std::function<void()> tick, QObject* parent)
    : QObject(parent), m_timer(timer), m_enabled(enabled), m_watch(watch), m_tray(tray),
      m_tick(std::move(tick))
{
}

void CheckSchedule::setWakeUpWatcher(WakeUpWatcher* watcher)
{
    if (m_wakeUp)
        disconnect(m_wakeUp, nullptr, this, nullptr);
    m_wakeUp = watcher;
    if (!m_wakeUp)
        return;
    connect(m_wakeUp, &WakeUpWatcher::WokeUp, this, &CheckSchedule::wokeUp);
    connect(m_wakeUp, &WakeUpWatcher::NetworkKnownDownChanged, this, &CheckSchedule::networkKnownDownChanged);
}

void CheckSchedule::restartIfEnabled()
{
    if (m_enabled.isChecked())
        m_timer.start();
}

ScopeGuard CheckSchedule::pause()
{
    m_timer.stop();
    return ScopeGuard([this] { restartIfEnabled(); });
}

bool CheckSchedule::tickMayCheck()
{
    if (heldBackByNetwork()) {
        // No check that can only fail: the tooltip says why, and the network's
        // return starts the check at once.
        showNoNetwork();
        restartIfEnabled();
        return false;
    }
    if (!m_watch.exchange().allows(MailboxExchange::Purpose::Tick)) {
        // Never inside another exchange: this tick is skipped, the next one
        // comes a full interval later.
        restartIfEnabled();
        return false;
    }
    return true;
}

void CheckSchedule::serverAnswered()
{
    if (m_wakeUp)
        m_wakeUp->CheckSucceeded();
}

bool CheckSchedule::heldBackByNetwork() const
{
    return holdsBack(m_watch.client().Host());
}

bool CheckSchedule::holdsBack(const QString& address) const
{
    return m_wakeUp && m_wakeUp->HoldsBackCheck(ServerAddress::parse(address).host(),
                                                std::chrono::milliseconds(m_timer.interval()));
}

QString CheckSchedule::NoNetworkHint()
{
    return CheckReport::Fit(QCoreApplication::translate("TStart", "Postlark: no network, no mail check"),
                            CheckReport::MaxHint);
}

void CheckSchedule::showNoNetwork()
{
    m_tray.setHint(NoNetworkHint());
}

void CheckSchedule::wokeUp()
{
    // Only a check that waits for its tick: none while checks are off, and
    // none inside a check or a pass (the timer is stopped then).
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_tick();
}

void CheckSchedule::networkKnownDownChanged()
{
    if (m_timer.isActive() && heldBackByNetwork())
        showNoNetwork();
}

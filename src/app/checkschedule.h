// CheckSchedule: when the periodic check runs: the check timer, the Enabled item, resumes and the network.
#pragma once

#include "app/scopeguard.h"

#include <QObject>
#include <functional>

class MailboxWatch;
class QAction;
class QTimer;
class TrayPresence;
class WakeUpWatcher;

// The schedule of one watch's periodic check. The check timer runs while the
// tray menu's Enabled item carries its check mark, and stops during each
// check and command, so that the next tick comes a full interval after it.
// A tick skips the check inside another exchange, and while the network is
// known to be down (the tooltip says so); a resume, or a network that comes
// back, starts a waiting check at once.
class CheckSchedule : public QObject
{
    Q_OBJECT
public:
    // tick is the check timer's handler, which a wake-up calls too.
    CheckSchedule(QTimer& timer, const QAction& enabled, MailboxWatch& watch, TrayPresence& tray,
                  std::function<void()> tick, QObject* parent = nullptr);

    void setWakeUpWatcher(WakeUpWatcher* watcher);
    // Starts the timer again, when Enabled is ticked.
    void restartIfEnabled();
    // Stops the timer until the guard goes, however its scope ends; then
    // starts it again when Enabled is ticked (the user may have switched it
    // off meanwhile).
    [[nodiscard]] ScopeGuard pause();
    // For a tick: whether it may check now. When not, the timer is started
    // again and the next tick tries.
    bool tickMayCheck();
    // The server answered a check: the network is there.
    void serverAnswered();
    // Whether a periodic check of the server at address waits for the
    // network, as this watch's own ticks do (another mailbox's, say).
    bool holdsBack(const QString& address) const;
    // The tooltip while a tick waits for the network.
    static QString NoNetworkHint();

private:
    void wokeUp();
    void networkKnownDownChanged();
    // The network is said to be down, freshly enough to skip a tick.
    bool heldBackByNetwork() const;
    void showNoNetwork();

    QTimer& m_timer;
    const QAction& m_enabled;
    MailboxWatch& m_watch;
    TrayPresence& m_tray;
    std::function<void()> m_tick;
    WakeUpWatcher* m_wakeUp = nullptr;
};

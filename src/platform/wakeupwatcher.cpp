/*
 * Turns two sources into WokeUp: logind's sleep signal over D-Bus and changes in network
 * reachability. The latter all go through setReachability(), which watchNetwork() connects to Qt's
 * network information.
 */
#include "platform/wakeupwatcher.h"

WakeUpWatcher::WakeUpWatcher(const QDBusConnection& systemBus, QObject* parent) : QObject(parent)
{
    QDBusConnection bus(systemBus);
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

bool WakeUpWatcher::watchNetwork()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &WakeUpWatcher::setReachability);
    // The signal tells only later changes, so the present state is fed in once.
    setReachability(information->reachability());
    return true;
}

void WakeUpWatcher::setReachability(QNetworkInformation::Reachability reachability)
{
    const bool wasDown = NetworkKnownDown();
    m_reachability = reachability;
    // Unknown to Online stops here, as neither counts as down; Disconnected to Online emits both
    // signals.
    if (wasDown == NetworkKnownDown())
        return;
    emit NetworkKnownDownChanged();
    if (wasDown)
        emit WokeUp();
}

void WakeUpWatcher::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit WokeUp();
}

/*
 * Keeps one reachability value up to date from a single source that start() picks: NetworkManager
 * over D-Bus, or else the kernel's default routes. Signals, the first D-Bus reply and route
 * changes all end in set(), which stores the value and emits only when it differs. The value stays
 * Unknown until a source has told something else.
 */
#include "platform/networkreachability.h"

#include "platform/routewatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString ManagerService = QStringLiteral("org.freedesktop.NetworkManager");
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString StateProperty = QStringLiteral("State");

// NetworkManager's NMState.
enum ManagerState : uint
{
    Unknown = 0,
    Asleep = 10,
    Disconnected = 20,
    Disconnecting = 30,
    Connecting = 40,
    ConnectedLocal = 50,
    ConnectedSite = 60,
    ConnectedGlobal = 70,
};

} // namespace

NetworkReachability::NetworkReachability(const QDBusConnection& systemBus, RouteWatcher& routes,
                                         QObject* parent)
    : QObject(parent), m_bus(systemBus), m_routes(routes)
{
}

// States that settle nothing, such as 40 (connecting), and numbers not listed here become Unknown
// rather than Disconnected, so a passing phase is not reported as a lost network.
NetworkReachability::Reachability NetworkReachability::fromNetworkManagerState(uint state)
{
    switch (state) {
    case Disconnected:
    case Disconnecting: // no new connection gets anywhere now
        return Reachability::Disconnected;
    case ConnectedLocal:
        return Reachability::Local;
    case ConnectedSite:
        return Reachability::Site;
    case ConnectedGlobal:
        return Reachability::Online;
    case Unknown:
    case Asleep: // a resume is told apart
    case Connecting:
    default:
        return Reachability::Unknown;
    }
}

NetworkReachability::Source NetworkReachability::start()
{
    // A source once chosen is kept, so a second call connects no signal twice; after None the
    // search runs again.
    if (m_source != Source::None)
        return m_source;
    QDBusConnectionInterface* daemon = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (daemon && daemon->isServiceRegistered(ManagerService)) {
        m_source = Source::NetworkManager;
        // Bound to the name: only its owner's signals count.
        m_bus.connect(ManagerService, ManagerPath, ManagerInterface, QStringLiteral("StateChanged"), this,
                      SLOT(onStateChanged(uint)));
        // One change may arrive through both signals; set() drops the repeat.
        m_bus.connect(ManagerService, ManagerPath, PropertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        QDBusMessage get = QDBusMessage::createMethodCall(ManagerService, ManagerPath, PropertiesInterface,
                                                          QStringLiteral("Get"));
        get << ManagerInterface << StateProperty;
        // Asked without blocking, and after the signals are connected, so a change that comes
        // while the reply is under way is not missed.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            // If a signal says 20 before the reply says 70, the reply is ignored and the result
            // stays Disconnected.
            if (reply.isValid() && !m_stateTold)
                set(fromNetworkManagerState(reply.value().variant().toUInt()));
        });
        return m_source;
    }
    // has_value() asks whether the kernel answered, not whether a route exists: an answer of "no
    // default route" still selects this source, and readRoutes() then reports Disconnected.
    if (m_routes.isWatching() && RouteWatcher::HasDefaultRoute().has_value()) {
        m_source = Source::Routes;
        connect(&m_routes, &RouteWatcher::RoutesChanged, this, &NetworkReachability::readRoutes);
        readRoutes();
    }
    return m_source;
}

void NetworkReachability::readRoutes()
{
    // A kernel that stops answering leaves the last word as it was.
    if (const std::optional<bool> route = RouteWatcher::HasDefaultRoute())
        set(*route ? Reachability::Online : Reachability::Disconnected);
}

void NetworkReachability::onStateChanged(uint state)
{
    m_stateTold = true;
    set(fromNetworkManagerState(state));
}

void NetworkReachability::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                              const QStringList&)
{
    const auto state = changed.constFind(StateProperty);
    // The signal covers any interface on this path and any of its properties, so both the
    // interface and the presence of State are checked before the value is read.
    if (interface != ManagerInterface || state == changed.constEnd())
        return;
    onStateChanged(state->toUInt());
}

void NetworkReachability::set(Reachability reachability)
{
    if (reachability == m_reachability)
        return;
    // Stored before the signal, so a slot that calls reachability() already sees the new value.
    m_reachability = reachability;
    emit reachabilityChanged(reachability);
}

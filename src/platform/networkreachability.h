// NetworkReachability: whether the network can be reached, from NetworkManager or the kernel's routes.
#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class RouteWatcher;

// Whether the network can be reached, told as it changes: NetworkManager's
// state on the system bus where NetworkManager runs, else the kernel's
// default routes (a route to everywhere is online, none is disconnected).
// Asked directly rather than through Qt's network information, which loads
// every backend plug-in it has, and its GLib one maps GIO with the
// libraries GIO needs: megabytes of a program that idles in the tray.
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    using Reachability = QNetworkInformation::Reachability;
    enum class Source
    {
        None,
        NetworkManager,
        Routes
    };

    // routes tells of route changes (the routes' source follows them).
    NetworkReachability(const QDBusConnection& systemBus, RouteWatcher& routes, QObject* parent = nullptr);

    // Chooses the source and follows it; None where neither can be asked.
    // NetworkManager's state arrives after this returns.
    Source start();
    Source source() const { return m_source; }
    Reachability reachability() const { return m_reachability; }

    // NetworkManager's state (its NMState numbers) as reachability.
    static Reachability fromNetworkManagerState(uint state);

signals:
    void reachabilityChanged(QNetworkInformation::Reachability reachability);

private slots:
    void onStateChanged(uint state);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void readRoutes();
    void set(Reachability reachability);

    QDBusConnection m_bus;
    RouteWatcher& m_routes;
    Source m_source = Source::None;
    Reachability m_reachability = Reachability::Unknown;
    bool m_stateTold = false; // a change arrived: the answer to the first question is older
};

// WakeUpWatcher: a resume or the network's return; whether the network is said to be down.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QNetworkInformation>
#include <QObject>
#include <chrono>

class NetworkReachability;
class RouteWatcher;

// Tells when a waiting check should not wait out its interval: the machine
// has resumed from suspend (logind's PrepareForSleep(false) on the system
// bus), or the network has become reachable again. Also knows whether the
// network is said to be down. That is a hint only: some network information
// backends report "Disconnected" and never take it back, so a check that
// succeeds, a route or address that comes up, and an interval without news
// all outweigh it.
class WakeUpWatcher : public QObject
{
    Q_OBJECT
public:
    // Listens to logind on the given system bus; the network's reachability
    // comes from setReachability(), or from NetworkManager on that bus or the
    // kernel's default routes once watchNetwork() is called
    // (NetworkReachability).
    explicit WakeUpWatcher(const QDBusConnection& systemBus, QObject* parent = nullptr);
    ~WakeUpWatcher() override;
    WakeUpWatcher(const WakeUpWatcher&) = delete;
    WakeUpWatcher& operator=(const WakeUpWatcher&) = delete;

    // Follows the network's reachability and the kernel's routes; false when
    // nothing on this system tells reachability.
    bool watchNetwork();

    // The backend's report; every call is news, even of the same state.
    void setReachability(QNetworkInformation::Reachability reachability);
    // The last report said the network is down, and nothing since said otherwise.
    bool NetworkKnownDown() const
    {
        return m_reachability == QNetworkInformation::Reachability::Disconnected && !m_outweighed;
    }
    // Whether a periodic check of this server should wait: the network is said
    // to be down, that was reported less than one check interval ago, and the
    // server is not one that needs no network (this machine, or an address of
    // the link itself).
    bool HoldsBackCheck(const QString& host, std::chrono::milliseconds interval) const;
    // A check reached its server: whatever was said, the network is there.
    void CheckSucceeded();
    // A route, an address or a link came up: the network may be back.
    void SomethingCameUp();

    // Servers reached without any network: loopback, link-local, "localhost".
    static bool NeedsNoNetwork(const QString& host);

signals:
    // Resumed from suspend, or the network is reachable after being down.
    void WokeUp();
    // The network went down, or came back (NetworkKnownDown() says which).
    void NetworkKnownDownChanged();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    // Sets whether the down report is outweighed; tells the change.
    void setOutweighed(bool outweighed);

    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
    bool m_outweighed = false;
    QElapsedTimer m_sinceReport;
    QDBusConnection m_systemBus;
    RouteWatcher* m_routes = nullptr;
    NetworkReachability* m_network = nullptr;
};

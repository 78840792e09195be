// WakeUpWatcher: a resume or the network's return; whether the network is known to be down.
#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>

// Tells when a waiting check should not wait out its interval: the machine
// has resumed from suspend (logind's PrepareForSleep(false) on the system
// bus), or the network has become reachable again. Also knows whether the
// network is known to be down, so that no check is tried then.
class WakeUpWatcher : public QObject
{
    Q_OBJECT
public:
    // Listens to logind on the given system bus; the network's reachability
    // comes from setReachability(), or from Qt's network information when
    // watchNetwork() finds a backend for it.
    explicit WakeUpWatcher(const QDBusConnection& systemBus, QObject* parent = nullptr);

    // Follows Qt's network information; false when this system has no
    // backend that tells reachability.
    bool watchNetwork();

    void setReachability(QNetworkInformation::Reachability reachability);
    // The network is down for certain (not merely of unknown state).
    bool NetworkKnownDown() const
    {
        return m_reachability == QNetworkInformation::Reachability::Disconnected;
    }

signals:
    // Resumed from suspend, or the network is reachable after being down.
    void WokeUp();
    // The network went down, or came back (NetworkKnownDown() says which).
    void NetworkKnownDownChanged();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
};

// RouteWatcher: the kernel's word that a route, an address or a link came up; its default routes.
#pragma once

#include <QObject>
#include <optional>

class QSocketNotifier;

// Listens to the kernel's routing messages (a netlink socket): a route, an
// address or a link that is added or comes up is the first sign that the
// network may be back, whatever a network manager says or fails to say.
class RouteWatcher : public QObject
{
    Q_OBJECT
public:
    explicit RouteWatcher(QObject* parent = nullptr);
    ~RouteWatcher() override;
    RouteWatcher(const RouteWatcher&) = delete;
    RouteWatcher& operator=(const RouteWatcher&) = delete;

    // False where the kernel gives no routing messages to this process.
    bool isWatching() const { return m_fd >= 0; }

    // Whether this process's network has a route to everywhere (IPv4 or
    // IPv6) now, asked of the kernel; nothing when it cannot be asked.
    static std::optional<bool> HasDefaultRoute();

signals:
    // Something came up; what was taken away says nothing of a return.
    void SomethingCameUp();
    // A route was added or removed.
    void RoutesChanged();

private:
    void readMessages();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

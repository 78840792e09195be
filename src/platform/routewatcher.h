// RouteWatcher: the kernel's word that a route, an address or a link came up.
#pragma once

#include <QObject>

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

signals:
    // Something came up; what was taken away says nothing of a return.
    void SomethingCameUp();

private:
    void readMessages();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

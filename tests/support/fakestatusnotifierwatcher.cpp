/*
 * Keeps a list of tray items registered over D-Bus, each stored as bus name plus path, and drops
 * them when their name leaves the bus. m_mutex guards the list and the counter, which the getters
 * may read from another thread. Signals are emitted after the lock is released, so a directly
 * connected slot can call the getters.
 */
#include "fakestatusnotifierwatcher.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QMutexLocker>

bool FakeStatusNotifierWatcher::registerOn(QDBusConnection bus)
{
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties))
        return false;
    // An item whose connection goes (or whose name is given up) is taken off.
    m_itemNames = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_itemNames, &QDBusServiceWatcher::serviceUnregistered, this,
            &FakeStatusNotifierWatcher::onItemGone);
    // Claimed last: a client that sees the name finds the object exported and m_itemNames already
    // set.
    return bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

QStringList FakeStatusNotifierWatcher::registeredStatusNotifierItems() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

int FakeStatusNotifierWatcher::registrations() const
{
    QMutexLocker lock(&m_mutex);
    return m_registrations;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    // An item names either its bus name (at the usual path) or its path (on
    // the caller's connection).
    QString name = service;
    QString path = QStringLiteral("/StatusNotifierItem");
    // From caller :1.7, "/Item" becomes ":1.7/Item", while "org.example.App" becomes
    // "org.example.App/StatusNotifierItem".
    if (service.startsWith(QLatin1Char('/'))) {
        name = message().service();
        path = service;
    }
    const QString item = name + path;
    m_itemNames->addWatchedService(name);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_items.contains(item))
            m_items << item;
        // Counts repeated registrations too, although the item is listed once.
        ++m_registrations;
    }
    emit StatusNotifierItemRegistered(item);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&)
{
    emit StatusNotifierHostRegistered();
}

void FakeStatusNotifierWatcher::onItemGone(const QString& name)
{
    QStringList gone;
    {
        QMutexLocker lock(&m_mutex);
        // The slash marks the end of the name, so losing :1.1 does not remove the items of :1.10.
        for (const QString& item : std::as_const(m_items))
            if (item.startsWith(name + QLatin1Char('/')))
                gone << item;
        for (const QString& item : std::as_const(gone))
            m_items.removeAll(item);
    }
    for (const QString& item : std::as_const(gone))
        emit StatusNotifierItemUnregistered(item);
}

// FakeStatusNotifierWatcher: the watcher and host of a StatusNotifierItem tray.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

class QDBusServiceWatcher;

// The StatusNotifierWatcher of a tray that speaks StatusNotifierItem, with
// a host registered: items register with it, and the test reads what
// registered. Lives in a BusThread (Qt asks it synchronously whether a host
// is there); the list is guarded for the test's thread.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    // Registers the watcher on the bus and takes its name.
    bool registerOn(QDBusConnection bus);

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Each as "service/path": the bus name of the item's connection and the
    // object path it lives at.
    QStringList registeredStatusNotifierItems() const;
    // How often an item registered, counting each new registration after
    // its icon was away.
    int registrations() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    void onItemGone(const QString& name);

    QDBusServiceWatcher* m_itemNames = nullptr;
    mutable QMutex m_mutex;
    QStringList m_items;
    int m_registrations = 0;
};

/*
 * Answers desktop notification calls over D-Bus. Notify() logs each call and keeps the identifier
 * in open until CloseNotification() or closeByUser() removes it and emits NotificationClosed.
 */
#include "fakenotificationserver.h"

bool FakeNotificationServer::registerOn(QDBusConnection bus)
{
    // The object comes before the name, so a client that sees the name can already call it.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

uint FakeNotificationServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                    const QString& summary, const QString& body, const QStringList& actions,
                                    const QVariantMap& hints, int expire_timeout)
{
    // Like a real server: a notice still showing is replaced in place,
    // anything else gets a new identifier.
    uint id = replaces_id;
    // While 3 is open, replaces_id 3 returns 3; once it is closed, the same call gets a new
    // identifier.
    if (id == 0 || !open.contains(id)) {
        id = ++m_lastId;
        open << id;
    }
    calls << Call{app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id};
    return id;
}

void FakeNotificationServer::CloseNotification(uint id)
{
    // Closing an identifier that is not open emits nothing, so a second close is silent.
    if (open.removeAll(id) > 0)
        emit NotificationClosed(id, 3);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::invokeAction(uint id, const QString& key)
{
    // Neither checks that the notice is open nor closes it.
    emit ActionInvoked(id, key);
}

void FakeNotificationServer::closeByUser(uint id)
{
    if (open.removeAll(id) > 0)
        emit NotificationClosed(id, 2);
}

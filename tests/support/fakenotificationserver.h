// FakeNotificationServer: a desktop notification server that records the notices.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A notification server of the tests' own (the freedesktop Desktop
// Notifications interface): it records every Notify call and, on demand,
// reports that the user chose an action or closed a notice.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
        QVariantMap hints;
        int expireTimeout;
        uint id; // the identifier answered
    };

    // Takes the service name on the bus; false when that fails.
    bool registerOn(QDBusConnection bus);

    QList<Call> calls;
    // The notices showing, by identifier.
    QList<uint> open;

    void invokeAction(uint id, const QString& key);
    void closeByUser(uint id);

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 0;
};

// INotifier and DesktopNotifier: notices through the desktop's notification server.
#pragma once

#include "platform/desktopid.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// One notice for the desktop's notification server: a summary line, a body
// and the actions offered on it, each a key and the label the user sees; and
// the key of the action that a click on the notice itself chooses, if any.
struct Notice
{
    QString summary;
    QString body;
    QList<QPair<QString, QString>> actions;
    QString defaultAction = {};
};

// Notices through the desktop's notification server (the freedesktop
// Desktop Notifications interface on the session bus).
class INotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a notification server is there to show a notice.
    virtual bool IsAvailable() const = 0;
    // Shows the notice in place of this notifier's previous one, if that is
    // still showing, so notices do not stack.
    virtual void Show(const Notice& notice) = 0;
    // Takes this notifier's notice off the screen, if it is still showing
    // (nothing where notices cannot be taken back).
    virtual void Close() {}

signals:
    // The user chose one of the actions of the notice shown last.
    void ActionInvoked(const QString& key);
};

class DesktopNotifier : public INotifier
{
    Q_OBJECT
public:
    static constexpr const char* Service = "org.freedesktop.Notifications";
    static constexpr const char* Path = "/org/freedesktop/Notifications";

    // The icon a notice shows, by the name the program's icon is installed
    // under; the desktop entry the server files the notice under, by its id.
    explicit DesktopNotifier(const QDBusConnection& bus, const QString& appName, const QString& iconName,
                             const QString& desktopEntry = QLatin1String(DesktopFileId),
                             QObject* parent = nullptr);
    ~DesktopNotifier() override;

    bool IsAvailable() const override;
    void Show(const Notice& notice) override;
    // Also run as the application ends: its actions would go to a program
    // that is no longer there.
    void Close() override;

    // The server's identifier of the notice shown last; 0 before any answer.
    uint lastId() const { return m_id; }

private slots:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(const Notice& notice);
    void onReply(QDBusPendingCallWatcher* call);
    void closeAtExit();
    // The call that closes the notice shown last; forgets its identifier.
    QDBusMessage closeCall();

    QDBusConnection m_bus;
    QString m_appName;
    QString m_iconName;
    QString m_desktopEntry;
    uint m_id = 0;
    bool m_waiting = false;          // a Notify call is on its way
    std::optional<Notice> m_pending; // the newest notice asked for meanwhile
    bool m_closeOnAnswer = false;    // closed while the server had not answered yet
    QString m_defaultAction;         // of the notice shown last
};

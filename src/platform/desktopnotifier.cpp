#include "platform/desktopnotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
constexpr const char* Interface = "org.freedesktop.Notifications";
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, const QString& appName, const QString& iconName,
                                 const QString& desktopEntry, QObject* parent)
    : INotifier(parent), m_bus(bus), m_appName(appName), m_iconName(iconName), m_desktopEntry(desktopEntry)
{
    m_bus.connect(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                  QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::IsAvailable() const
{
    if (!m_bus.isConnected())
        return false;
    QDBusConnectionInterface* bus = m_bus.interface();
    if (!bus)
        return false;
    const QString service = QLatin1String(Service);
    if (bus->isServiceRegistered(service))
        return true;
    // A server the bus starts on demand answers too.
    const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(service);
}

void DesktopNotifier::Show(const Notice& notice)
{
    // The replaced notice's identifier comes with the server's answer: a
    // notice asked for before then waits for it, and only the newest does.
    if (m_waiting) {
        m_pending = notice;
        return;
    }
    send(notice);
}

void DesktopNotifier::send(const Notice& notice)
{
    QStringList actions;
    for (const auto& [key, label] : notice.actions)
        actions << key << label;
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                       QLatin1String(Interface), QStringLiteral("Notify"));
    // The body is plain text; most servers read it as markup, so a sender
    // or subject that looks like markup is escaped to show as written.
    call << m_appName << m_id << m_iconName << notice.summary << notice.body.toHtmlEscaped() << actions
         << hints << int(-1); // the server's own time-out
    m_waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::onReply);
}

void DesktopNotifier::onReply(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    // A refused notice is lost: the next one starts a fresh notice.
    m_id = reply.isValid() ? reply.value() : 0;
    m_waiting = false;
    if (m_pending) {
        const Notice next = *m_pending;
        m_pending.reset();
        send(next);
    }
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key)
{
    if (id != 0 && id == m_id)
        emit ActionInvoked(key);
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    if (id == m_id)
        m_id = 0;
}

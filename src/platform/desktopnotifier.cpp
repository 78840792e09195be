#include "platform/desktopnotifier.h"

#include <QCoreApplication>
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
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DesktopNotifier::closeAtExit);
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
    m_closeOnAnswer = false;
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
    m_defaultAction = notice.defaultAction;
    if (!m_defaultAction.isEmpty()) {
        // "default" is the click on the notice itself; servers that show it
        // as a button show the label of the action it stands for.
        QString label = m_defaultAction;
        for (const auto& [key, text] : notice.actions)
            if (key == m_defaultAction)
                label = text;
        actions << QStringLiteral("default") << label;
    }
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
    if (m_closeOnAnswer) {
        m_closeOnAnswer = false;
        Close();
        return;
    }
    if (m_pending) {
        const Notice next = *m_pending;
        m_pending.reset();
        send(next);
    }
}

void DesktopNotifier::Close()
{
    m_pending.reset();
    if (m_waiting) {
        m_closeOnAnswer = true; // its identifier is on its way
        return;
    }
    if (m_id != 0)
        m_bus.asyncCall(closeCall());
}

void DesktopNotifier::closeAtExit()
{
    // A notice whose identifier has not come back yet (a few milliseconds
    // after it was asked for) cannot be named, and stays.
    m_pending.reset();
    m_closeOnAnswer = false;
    if (m_waiting || m_id == 0)
        return;
    // Waited for, briefly: the program ends right after, and with it the
    // connection that would carry the call.
    m_bus.call(closeCall(), QDBus::Block, 200);
}

QDBusMessage DesktopNotifier::closeCall()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path), QLatin1String(Interface),
                                       QStringLiteral("CloseNotification"));
    call << m_id;
    m_id = 0;
    return call;
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key)
{
    if (id == 0 || id != m_id)
        return;
    if (key == QLatin1String("default")) {
        if (!m_defaultAction.isEmpty())
            emit ActionInvoked(m_defaultAction);
        return;
    }
    emit ActionInvoked(key);
}

void DesktopNotifier::onNotificationClosed(uint id, uint)
{
    if (id == m_id)
        m_id = 0;
}

#include "platform/qtnotificationarea.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>

QtNotificationArea::QtNotificationArea(QObject* parent) : INotificationArea(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcherOwner = new QDBusServiceWatcher(QLatin1String(WatcherService), bus,
                                                 QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcherOwner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &QtNotificationArea::onWatcherOwnerChanged);
        if (QDBusConnectionInterface* daemon = bus.interface())
            m_watcherPresent = daemon->isServiceRegistered(QLatin1String(WatcherService));
    }
}

QtNotificationArea::~QtNotificationArea() = default;

bool QtNotificationArea::IsAvailable() const
{
    if (!m_qtUsesStatusNotifierItem) {
        // Qt looks for a StatusNotifierItem tray once, at this first
        // question, as here: a watcher with a host registered.
        m_qtUsesStatusNotifierItem = m_watcherPresent && hostRegistered();
        return QSystemTrayIcon::isSystemTrayAvailable();
    }
    if (*m_qtUsesStatusNotifierItem)
        return m_watcherPresent;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtNotificationArea::hostRegistered()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(WatcherService), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QLatin1String(WatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

void QtNotificationArea::onWatcherOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    m_watcherPresent = !newOwner.isEmpty();
    emit AvailabilityChanged();
}

bool QtNotificationArea::isShown() const
{
    return m_trayIcon && m_trayIcon->isVisible();
}

bool QtNotificationArea::Add(const NotifyIconData& data)
{
    // Like the shell: no area, a second add of the same icon, or nothing to
    // show is refused.
    if (!IsAvailable() || isShown())
        return false;
    if ((data.uFlags & NotifyIconData::NIF_ICON) == 0 || data.hIcon.isNull())
        return false;
    if (!m_trayIcon) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &QtNotificationArea::onActivated);
    }
    apply(data);
    m_trayIcon->show();
    if (!m_trayIcon->isVisible())
        return false;
    m_trayKind = shownKind();
    m_qtUsesStatusNotifierItem = m_trayKind == TrayKind::StatusNotifierItem;
    if (m_trayKind == TrayKind::StatusNotifierItem)
        m_trayIcon->setContextMenu(data.hMenu);
    return true;
}

QtNotificationArea::TrayKind QtNotificationArea::shownKind() const
{
    // An icon in an XEmbed tray is a small window of Qt's own; a
    // StatusNotifierItem lives on the session bus and has none.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows)
        if (qstrcmp(window->metaObject()->className(), "QSystemTrayIconSys") == 0)
            return TrayKind::XEmbed;
    return TrayKind::StatusNotifierItem;
}

bool QtNotificationArea::Modify(const NotifyIconData& data)
{
    if (!isShown())
        return false;
    apply(data);
    return true;
}

bool QtNotificationArea::Delete(const NotifyIconData&)
{
    if (!isShown())
        return false;
    m_trayIcon->hide();
    return true;
}

QPoint QtNotificationArea::CursorPos() const
{
    return QCursor::pos();
}

void QtNotificationArea::apply(const NotifyIconData& data)
{
    if (data.uFlags & NotifyIconData::NIF_MESSAGE)
        m_callbackMessage = data.uCallbackMessage;
    // Every change hands over the whole record (a blinking icon's every
    // 750 ms): Qt, which draws or sends the icon again at each of its
    // changes, is told only what changed.
    if ((data.uFlags & NotifyIconData::NIF_ICON) && !data.hIcon.isNull() &&
        data.hIcon.cacheKey() != m_trayIcon->icon().cacheKey())
        m_trayIcon->setIcon(data.hIcon);
    // Without NIF_TIP the icon keeps the tooltip it had.
    if (data.uFlags & NotifyIconData::NIF_TIP) {
        const QString tip = data.szTip.left(MaxTipLength());
        if (tip != m_shownTip) {
            m_trayIcon->setToolTip(displayedTip(tip));
            m_shownTip = tip;
        }
    }
    if (m_trayKind == TrayKind::StatusNotifierItem && m_trayIcon->contextMenu() != data.hMenu)
        m_trayIcon->setContextMenu(data.hMenu);
}

QString QtNotificationArea::displayedTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    return Qt::convertFromPlainText(tip, Qt::WhiteSpacePre);
}

QList<int> QtNotificationArea::mouseEventsFor(QSystemTrayIcon::ActivationReason reason, TrayKind kind)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        if (kind == TrayKind::StatusNotifierItem)
            return {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
        return {WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
        // The Trigger before it has told the first release already.
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
        return {WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return {};
}

void QtNotificationArea::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (m_callbackMessage == 0)
        return;
    QList<int> mouseEvents = mouseEventsFor(reason, m_trayKind);
    if (mouseEvents.contains(WM_LBUTTONDBLCLK)) {
        if (m_sinceDoubleClick.isValid() &&
            std::chrono::milliseconds(m_sinceDoubleClick.elapsed()) < m_repeatPause)
            mouseEvents.removeAll(WM_LBUTTONDBLCLK); // the same request again
        else
            m_sinceDoubleClick.start();
    }
    if (mouseEvents.isEmpty())
        return;
    // Told from the event loop, not from inside Qt's mouse handling: the
    // handlers may open modal boxes, and an error they let escape then
    // reaches the application's error handling through Qt Core alone (Qt's
    // widget code is built without exception support).
    const unsigned message = m_callbackMessage;
    const QPointer<QtNotificationArea> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, message, mouseEvents] {
            for (int mouseEvent : mouseEvents) {
                if (!self) // a handler may end the program meanwhile
                    return;
                emit self->Notify(message, mouseEvent);
            }
        },
        Qt::QueuedConnection);
}

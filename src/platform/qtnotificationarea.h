// QtNotificationArea: the notification area through Qt's tray icon support.
#pragma once

#include "platform/notificationarea.h"

#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QSystemTrayIcon>
#include <chrono>
#include <memory>
#include <optional>

// The notification area of the desktop, through Qt's tray icon support. One
// icon. On an XEmbed tray the tray icon component decides when its menu
// shows, so no context menu is attached there; a StatusNotifierItem host
// shows the menu itself and gets the record's menu.
class QtNotificationArea : public INotificationArea
{
    Q_OBJECT
public:
    static constexpr const char* WatcherService = "org.kde.StatusNotifierWatcher";

    // Watches the StatusNotifierItem tray's watcher on the session bus, the
    // one connection it uses: its name's owner changes are signalled.
    explicit QtNotificationArea(QObject* parent = nullptr);
    ~QtNotificationArea() override;

    // Once Qt shows its icons as StatusNotifierItems, whether the watcher's
    // name has an owner (Qt's own answer would open a new bus connection on
    // every question); before, and for XEmbed trays, Qt's answer.
    bool IsAvailable() const override;
    // For a StatusNotifierItem tray; an XEmbed tray's coming and going Qt
    // tells nobody.
    bool TellsAvailability() const override { return m_qtUsesStatusNotifierItem.value_or(false); }
    // A StatusNotifierItem host shows a tooltip of several lines.
    int MaxTipLength() const override
    {
        return m_trayKind == TrayKind::StatusNotifierItem ? NotifyIconData::MaxLongTip
                                                          : NotifyIconData::MaxTip;
    }
    bool Add(const NotifyIconData& data) override;
    bool Modify(const NotifyIconData& data) override;
    bool Delete(const NotifyIconData& data) override;
    QPoint CursorPos() const override;

    // How the tray shows the icon: an embedded X window (XEmbed), or a
    // StatusNotifierItem on the session bus, whose host reports a click only
    // as one activation. Known once the icon has been added.
    enum class TrayKind
    {
        None,
        XEmbed,
        StatusNotifierItem
    };
    Q_ENUM(TrayKind)
    TrayKind trayKind() const { return m_trayKind; }

    bool isShown() const;
    // The icon Qt shows, once added; for tests.
    const QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }

    // The mouse events the record's owner expects for what Qt reports: a
    // double click comes from Qt as Trigger, DoubleClick and is told as
    // release, double-click, release. A StatusNotifierItem host's activation
    // (a single click there) is told as that whole double click, since it is
    // the one way to ask for what a double click does.
    static QList<int> mouseEventsFor(QSystemTrayIcon::ActivationReason reason,
                                     TrayKind kind = TrayKind::XEmbed);

    // A double click (or a StatusNotifierItem activation) that comes less
    // than this after the last one told is not told again: such trays send an
    // activation for each click of a double click (waybar three), and each
    // would start the mail program once more. One second unless set.
    void setRepeatPause(std::chrono::milliseconds pause) { m_repeatPause = pause; }
    static constexpr std::chrono::milliseconds DefaultRepeatPause{1000};

    // The tooltip as handed to Qt: a tip that Qt would take for markup (it
    // may quote a server) is escaped, so it shows exactly as written.
    static QString displayedTip(const QString& tip);

private:
    // The watcher's word that a host (the panel showing the items) is there.
    static bool hostRegistered();
    void onWatcherOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void apply(const NotifyIconData& data);
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    TrayKind shownKind() const;

    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QString m_shownTip; // the record's tip that the icon's tooltip shows
    unsigned m_callbackMessage = 0;
    TrayKind m_trayKind = TrayKind::None;
    QDBusServiceWatcher* m_watcherOwner = nullptr;
    bool m_watcherPresent = false;
    // Qt's choice between XEmbed and StatusNotifierItem, made at its first
    // tray question and kept for the program's life.
    mutable std::optional<bool> m_qtUsesStatusNotifierItem;
    std::chrono::milliseconds m_repeatPause = DefaultRepeatPause;
    QElapsedTimer m_sinceDoubleClick; // since the last double click told
};

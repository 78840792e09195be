#pragma once

#include "platform/notificationarea.h"

#include <QList>
#include <QSystemTrayIcon>
#include <memory>

// The notification area of the desktop, through Qt's tray icon support. One
// icon; the tray icon component decides when its menu shows, so no context
// menu is attached here.
class QtNotificationArea : public INotificationArea
{
    Q_OBJECT
public:
    explicit QtNotificationArea(QObject* parent = nullptr);
    ~QtNotificationArea() override;

    bool IsAvailable() const override;
    bool Add(const TNotifyIconData& data) override;
    bool Modify(const TNotifyIconData& data) override;
    bool Delete(const TNotifyIconData& data) override;
    QPoint CursorPos() const override;

    bool isShown() const;
    // The icon Qt shows, once added; for tests.
    const QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }

    // The mouse events the record's owner expects for what Qt reports: a
    // double click comes from Qt as Trigger, DoubleClick and is told as
    // release, double-click, release.
    static QList<int> mouseEventsFor(QSystemTrayIcon::ActivationReason reason);

    // The tooltip as handed to Qt: a tip that Qt would take for markup (it
    // may quote a server) is escaped, so it shows exactly as written.
    static QString displayedTip(const QString& tip);

private:
    void apply(const TNotifyIconData& data);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    unsigned m_callbackMessage = 0;
};

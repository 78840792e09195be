// TTrayIcon: the icon in the notification area, tied to the application's minimised state.
#pragma once

#include "platform/notificationarea.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>

class TApplication;

// One icon in the notification area, tied to the application's minimised
// state: while Active, minimising hides the taskbar entry and adds the icon,
// restoring takes it away again (unless SeparateIcon).
//
// The component installs its own minimise and restore handlers in the
// application, replacing what was there; they do nothing once the component
// is gone. The notification area must outlive the component.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned WM_TRAY_CALLBACK = 1025;

    TTrayIcon(INotificationArea& area, TApplication& application, QObject* owner = nullptr);
    ~TTrayIcon() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    QString Hint() const { return m_hint; }
    void setHint(const QString& hint);
    // Passing Icon() itself changes nothing.
    const QIcon& Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QMenu* PopupMenu() const { return m_popupMenu; }
    // A plain store; the record carries the menu to the next add or modify,
    // for a tray that shows the menu itself.
    void setPopupMenu(QMenu* menu)
    {
        m_popupMenu = menu;
        m_iconData.hMenu = menu;
    }
    bool SeparateIcon() const { return m_separateIcon; }
    void setSeparateIcon(bool separate);

    std::function<void(QObject* sender)> OnClick;
    std::function<void(QObject* sender)> OnDblClick;
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
        OnRightClick;
    std::function<void(QObject* sender)> OnMinimize;
    std::function<void(QObject* sender)> OnRestore;

    // Shows the menu at a screen point; tests replace it.
    std::function<void(QMenu* menu, const QPoint& at)> PopupAt;

    const NotifyIconData& IconData() const { return m_iconData; }
    bool NewShell() const { return m_newShell; }
    bool NeedAdd() const { return m_needAdd; }
    bool AppMinimized() const { return m_appMinimized; }

private:
    void AddIcon();
    void RemoveIcon();
    void ModifyIcon();
    void WndProc(unsigned message, int mouseEvent);
    void RightClick();
    void AppMinimize(QObject* sender);
    void AppRestore(QObject* sender);
    void setTip(const QString& tip);

    INotificationArea& m_area;
    TApplication& m_application;
    bool m_active = false;
    QString m_hint;
    QIcon m_icon;
    QPointer<QMenu> m_popupMenu;
    bool m_separateIcon = false;
    NotifyIconData m_iconData;
    bool m_newShell = false;
    bool m_appMinimized = false;
    bool m_needAdd = true;
};

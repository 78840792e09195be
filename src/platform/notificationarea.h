// INotificationArea and NotifyIconData: the desktop's notification area as the tray icon
// sees it.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

// The notification record the tray icon keeps and hands to the notification
// area on every add and modify.
struct NotifyIconData
{
    static constexpr unsigned NIF_MESSAGE = 1;
    static constexpr unsigned NIF_ICON = 2;
    static constexpr unsigned NIF_TIP = 4;
    static constexpr int MaxTip = 63;
    // What a tray that shows a longer tooltip takes (StatusNotifierItem).
    static constexpr int MaxLongTip = 1023;

    unsigned cbSize = 0; // always 88 once filled
    unsigned uID = 0;    // always 0: one icon per component
    unsigned uFlags = 0;
    unsigned uCallbackMessage = 0;
    QIcon hIcon;
    QString szTip; // at most the area's MaxTipLength() characters
    // The icon's menu, for a tray that shows an icon's menu itself (a
    // StatusNotifierItem host reads it over D-Bus); others leave it alone.
    QPointer<QMenu> hMenu;
};

// The desktop's notification area (system tray).
class INotificationArea : public QObject
{
    Q_OBJECT
public:
    static constexpr int WM_LBUTTONUP = 514;
    static constexpr int WM_LBUTTONDBLCLK = 515;
    static constexpr int WM_RBUTTONUP = 517;

    using QObject::QObject;

    // Whether the desktop offers a notification area at all.
    virtual bool IsAvailable() const = 0;
    virtual bool Add(const NotifyIconData& data) = 0;
    virtual bool Modify(const NotifyIconData& data) = 0;
    virtual bool Delete(const NotifyIconData& data) = 0;
    virtual QPoint CursorPos() const = 0;
    // Whether AvailabilityChanged comes for every change, so that nobody
    // needs to ask IsAvailable() again and again.
    virtual bool TellsAvailability() const { return false; }
    // The longest tooltip the area shows: MaxTip, or MaxLongTip for a tray
    // that shows more (several lines).
    virtual int MaxTipLength() const { return NotifyIconData::MaxTip; }

signals:
    // The record's callback message with the mouse event it names
    // (WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP).
    void Notify(unsigned callbackMessage, int mouseEvent);
    // The notification area may have come or gone (a panel that ended or
    // started): IsAvailable() says which.
    void AvailabilityChanged();
};

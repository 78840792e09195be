// TrayPresence: the program's place on the desktop once logged in: the tray icon, or a window in its stead.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class FallbackWindow;
class IDialogs;
class INotificationArea;
class PopMenu;
class QIcon;
class QTimer;
class QWidget;
class TApplication;
class TTrayIcon;

// Where the user finds the program once it is logged in: the tray icon
// (picture, tooltip, menu), and when the desktop has no notification area,
// or loses it, the window that stands in for the icon, with a retry of the
// icon meanwhile. What it shows is decided elsewhere; this puts it on screen.
class TrayPresence : public QObject
{
    Q_OBJECT
public:
    // The icon and the stand-in window are owner's children.
    TrayPresence(TApplication& application, INotificationArea& area, IDialogs& dialogs, PopMenu& menu,
                 QWidget* owner);

    // The tray icon (the main window's Tray).
    TTrayIcon* icon() const { return m_icon; }
    void setHint(const QString& hint);
    // With several mailboxes watched: the tooltip made of the login window's
    // mailbox's hint, no longer than maxLength (what the tray shows), and
    // the other mailboxes' counts. Unset, or empty: the hint as it is.
    using HintComposer = std::function<QString(const QString& firstHint, int maxLength)>;
    void setHintComposer(HintComposer composer);
    // What the composer reads has changed: the tooltip is made again.
    void refreshHint();
    // The tooltip as it was last set, before the composer.
    QString firstHint() const { return m_firstHint; }
    void setIcon(const QIcon& icon);
    void setActive(bool active);
    // Minimises the application into the tray, or shows the stand-in window.
    void minimize();
    // A message box, the icon taken out of the area while it shows.
    void message(const QString& text);
    // A second start asked for the program: the stand-in window comes forward.
    void bringForward();

    // The window shown instead of the tray icon when there is no
    // notification area; null until it is needed.
    FallbackWindow* fallbackWindow() const { return m_fallback; }
    // How often the icon is tried again while the fallback window shows.
    static constexpr int RetryInterval = 10000;
    QTimer* retryTimer() const { return m_retry; }
    // While the icon shows: how often the program looks whether the
    // desktop's panel, and the icon with it, is still there.
    static constexpr int WatchInterval = 2000;
    QTimer* watchTimer() const { return m_watch; }

private:
    void showFallbackIfNeeded();
    void retryIcon();
    void watchPanel();
    // The notification area says its panel came or went.
    void availabilityChanged();

    TApplication& m_application;
    INotificationArea& m_area;
    IDialogs& m_dialogs;
    PopMenu& m_menu;
    QWidget* m_owner;
    TTrayIcon* m_icon = nullptr;
    QString m_firstHint;
    HintComposer m_composer;
    FallbackWindow* m_fallback = nullptr;
    QTimer* m_retry = nullptr;  // while the fallback window stands in for the icon
    QTimer* m_watch = nullptr;  // while the icon shows: notices a panel that went away
    QElapsedTimer m_sinceWatch; // since the watch last looked at the panel
};

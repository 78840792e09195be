#include "tray/trayicon.h"

#include "platform/application.h"
#include "platform/eoutofresources.h"
#include "platform/textcut.h"

#include <QScopeGuard>

namespace {
constexpr unsigned RecordSize = 88;
} // namespace

TTrayIcon::TTrayIcon(INotificationArea& area, TApplication& application, QObject* owner)
    : QObject(owner), m_area(area), m_application(application)
{
    m_icon = application.Icon();
    m_newShell = area.IsAvailable();

    m_iconData.cbSize = RecordSize;
    m_iconData.hIcon = m_icon;
    m_iconData.uFlags = NotifyIconData::NIF_MESSAGE | NotifyIconData::NIF_ICON;
    m_iconData.uCallbackMessage = WM_TRAY_CALLBACK;
    // No hint is set yet: the tip starts as the application's title.
    setTip(application.Title());

    const QPointer<TTrayIcon> self(this);
    application.OnMinimize = [self](QObject* sender) {
        if (self)
            self->AppMinimize(sender);
    };
    application.OnRestore = [self](QObject* sender) {
        if (self)
            self->AppRestore(sender);
    };
    m_appMinimized = application.IsMinimized();

    PopupAt = [](QMenu* menu, const QPoint& at) { menu->popup(at); };
    connect(&m_area, &INotificationArea::Notify, this, &TTrayIcon::WndProc);
}

TTrayIcon::~TTrayIcon()
{
    if (m_active)
        RemoveIcon();
}

void TTrayIcon::setActive(bool active)
{
    // Writing the value it already has still re-evaluates the icon.
    m_active = active;
    if (!m_active) {
        RemoveIcon();
    } else if (!m_separateIcon) {
        if (m_appMinimized)
            AddIcon();
        else
            RemoveIcon();
    } else {
        // A separate icon shows whenever the component is active, minimised
        // or not, as every other operation has it.
        AddIcon();
    }
}

void TTrayIcon::setSeparateIcon(bool separate)
{
    m_separateIcon = separate;
    if (m_separateIcon && m_active)
        AddIcon();
    else if (!m_separateIcon && m_active && !m_appMinimized)
        RemoveIcon();
}

void TTrayIcon::setHint(const QString& hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    setTip(m_hint);
    ModifyIcon();
}

void TTrayIcon::setIcon(const QIcon& icon)
{
    if (&icon == &m_icon)
        return;
    m_icon = icon;
    m_iconData.hIcon = m_icon;
    ModifyIcon();
}

void TTrayIcon::setTip(const QString& tip)
{
    m_iconData.szTip = leftWhole(tip, m_area.MaxTipLength());
    if (tip.isEmpty())
        m_iconData.uFlags &= ~NotifyIconData::NIF_TIP;
    else
        m_iconData.uFlags |= NotifyIconData::NIF_TIP;
}

void TTrayIcon::AddIcon()
{
    // A session's panel may start after the program: the area offered later
    // is used from the next add on.
    if (!m_newShell)
        m_newShell = m_area.IsAvailable();
    if (!(m_active && m_newShell && m_needAdd))
        return;
    if (!m_area.Add(m_iconData))
        throw EOutOfResources(tr("Cannot create shell notification icon").toStdString());
    m_needAdd = false;
}

void TTrayIcon::RemoveIcon()
{
    if (m_newShell)
        m_area.Delete(m_iconData);
    m_needAdd = true;
}

void TTrayIcon::ModifyIcon()
{
    // Refused while the icon is absent; the record carries the change to the
    // next add.
    if (m_active && m_newShell)
        m_area.Modify(m_iconData);
}

void TTrayIcon::WndProc(unsigned message, int mouseEvent)
{
    if (message != WM_TRAY_CALLBACK)
        return;
    switch (mouseEvent) {
    case INotificationArea::WM_LBUTTONUP:
        if (OnClick)
            OnClick(this);
        break;
    case INotificationArea::WM_LBUTTONDBLCLK:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case INotificationArea::WM_RBUTTONUP:
        RightClick();
        break;
    default:
        break;
    }
}

void TTrayIcon::RightClick()
{
    const QPoint cursor = m_area.CursorPos();
    if (m_popupMenu && (!m_application.IsMainWindowVisible() || m_separateIcon) && PopupAt)
        PopupAt(m_popupMenu, cursor);
    if (OnRightClick)
        OnRightClick(this, Qt::RightButton, Qt::NoModifier, cursor.x(), cursor.y());
}

void TTrayIcon::AppMinimize(QObject* sender)
{
    {
        // The application is minimised even when the add below fails, so a
        // later write of Active retries the add instead of removing.
        const QScopeGuard markMinimized([this] { m_appMinimized = true; });
        if (m_active) {
            m_application.ShowMainWindow(false);
            if (m_needAdd)
                AddIcon();
        }
    }
    if (OnMinimize)
        OnMinimize(sender);
}

void TTrayIcon::AppRestore(QObject* sender)
{
    // The flag follows the event, and is cleared even when a step throws.
    const QScopeGuard markRestored([this] { m_appMinimized = false; });
    if (m_active) {
        m_application.ShowMainWindow(true);
        if (!m_separateIcon)
            RemoveIcon();
    }
    if (OnRestore)
        OnRestore(sender);
}

#include "platform/application.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <utility>

namespace {
TApplication* s_instance = nullptr;

// Menus and tooltips are transient: minimising closes them, restoring must not
// bring them back.
bool isTransient(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// A window the window manager does not manage has no taskbar entry and is no
// window of the program's own in that sense: the tray icon itself is one
// (Qt shows an XEmbed tray icon as such a window).
bool isUnmanaged(const QWidget* widget)
{
    return widget->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}
} // namespace

TApplication::TApplication(IDialogs& dialogs, QObject* parent) : QObject(parent), m_dialogs(dialogs)
{
    s_instance = this;
}

TApplication::~TApplication()
{
    if (s_instance == this)
        s_instance = nullptr;
}

TApplication* TApplication::Instance()
{
    return s_instance;
}

void TApplication::setIcon(const QIcon& icon)
{
    m_icon = icon;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(icon);
}

void TApplication::Minimize()
{
    // Runs even when already minimised: windows shown meanwhile go too, and
    // the handlers get another chance (the tray icon retries a failed add).
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->isVisible() || isUnmanaged(window) || window->property(KeepOnMinimize).toBool())
                continue;
            window->hide();
            if (!isTransient(window) && !m_hiddenByMinimize.contains(window))
                m_hiddenByMinimize.append(window);
        }
    }
    m_minimized = true;
    if (OnMinimize)
        OnMinimize(this);
}

void TApplication::Restore()
{
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenByMinimize, {});
    for (const QPointer<QWidget>& window : hidden) {
        if (window)
            window->show();
    }
    m_minimized = false;
    if (OnRestore)
        OnRestore(this);
}

void TApplication::ShowMainWindow(bool show)
{
    m_mainWindowShown = show;
    if (!m_mainForm)
        return;
    if (!show) {
        if (m_mainForm->isVisible()) {
            m_mainForm->hide();
            m_mainFormHiddenByTaskbar = true;
        }
    } else if (m_mainFormHiddenByTaskbar) {
        // Only what hiding the taskbar entry took away comes back: a main
        // window that hid itself stays hidden.
        m_mainFormHiddenByTaskbar = false;
        m_mainForm->show();
    }
}

bool TApplication::IsMainWindowVisible() const
{
    return m_mainWindowShown && (!m_mainForm || m_mainForm->isVisible());
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Terminate()
{
    m_terminated = true;
    // exit(), not quit(): quit() lets a window refuse to close. exit() ends
    // every running loop, the nested ones of modal boxes and waits included,
    // and a loop started after it returns at once. Before the main loop runs,
    // exit() does nothing, so the queued call ends the loop as it starts.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TApplication::HandleException(const std::exception& error)
{
    m_dialogs.Message(QString::fromUtf8(error.what()));
}

void TApplication::HandleUnknownException()
{
    m_dialogs.Message(tr("An unexpected error occurred."));
}

// TApplication: the application object: title, help file, icon, minimise and restore, error box.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class IDialogs;

// The application object: title, help file, icon, minimise and restore with
// their notifications, and the default error handling at the dispatch
// boundary. One per program; windows and components reach it through
// TApplication::Instance().
class TApplication : public QObject
{
    Q_OBJECT
public:
    explicit TApplication(IDialogs& dialogs, QObject* parent = nullptr);
    ~TApplication() override;

    static TApplication* Instance();

    QString Title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString HelpFile() const { return m_helpFile; }
    void setHelpFile(const QString& file) { m_helpFile = file; }
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);

    // The main window: the one whose taskbar entry minimising hides.
    QWidget* MainForm() const { return m_mainForm; }
    void setMainForm(QWidget* form) { m_mainForm = form; }

    // A window with this property set to true stands apart from the program's
    // windows (the help window, as another program's would): minimising
    // leaves it alone.
    static constexpr const char* KeepOnMinimize = "postlarkKeepOnMinimize";

    // Minimise hides every shown window of the program (and so its taskbar
    // entry) and then calls OnMinimize; Restore shows again what Minimise hid
    // and then calls OnRestore. Both pass the application as the sender and
    // both act (and notify) even when the application is already in that state.
    void Minimize();
    void Restore();
    bool IsMinimized() const { return m_minimized; }

    // Shows or hides the main window's taskbar entry (the main window itself,
    // on a desktop where a window is its taskbar entry). Showing brings back
    // only a main window that hiding the entry took away.
    void ShowMainWindow(bool show);
    // Whether the entry shows: not after ShowMainWindow(false), nor while the
    // main window (if there is one) is hidden.
    bool IsMainWindowVisible() const;

    // Delivers every pending event, as a wait in progress would.
    void ProcessMessages();
    // Ends the event loop, also from inside a modal box or a wait: every
    // running loop stops, and so does one that starts afterwards.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The default error handling: shows the error's text in a "Postlark" box.
    void HandleException(const std::exception& error);
    void HandleUnknownException();

    IDialogs& Dialogs() const { return m_dialogs; }

    std::function<void(QObject* sender)> OnMinimize;
    std::function<void(QObject* sender)> OnRestore;

private:
    IDialogs& m_dialogs;
    QString m_title;
    QString m_helpFile;
    QIcon m_icon;
    QPointer<QWidget> m_mainForm;
    QList<QPointer<QWidget>> m_hiddenByMinimize;
    bool m_minimized = false;
    bool m_mainWindowShown = true;
    bool m_mainFormHiddenByTaskbar = false;
    bool m_terminated = false;
};

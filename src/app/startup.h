// Startup: builds the application object, the windows and the settings, and wires them.
#pragma once

#include <QString>
#include <memory>

class IBeeper;
class IDialogs;
class ILauncher;
class INotificationArea;
class MailboxProbe;
class MailboxSignIns;
class ServerLookupWait;
class SingleBoxDialogs;
class TApplication;
class TForm1;
class Settings;
class SummaryMailbox;
class TStart;
class TSummary;
class UserOptions;

// What the program needs of the world outside it; tests hand in doubles.
struct Services
{
    IDialogs& dialogs;
    IBeeper& beeper;
    ILauncher& launcher;
    INotificationArea& notificationArea;
    QString settingsFile; // empty: the user's own
    // Where the ids of announced mails are kept between runs; empty: only
    // for the run.
    QString stateFolder;
};

// The program's start-up: the application object, the login and summary
// windows created hidden in the order TStart, TSummary and wired together,
// and the settings loaded into the login window and the user's options. The
// settings window TForm1 is built and wired at its first opening (form1()):
// a program that stays in the tray keeps none of it. Needs a running
// QApplication (GuiApplication in the program). Show() then puts up the
// login window; the caller runs the event loop.
class Startup
{
public:
    explicit Startup(const Services& services);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // The login window, centred, with the focus in the User ID.
    void Show();

    TApplication& application() const { return *m_application; }
    TStart& start() const { return *m_start; }
    // The settings window, built at the first call.
    TForm1& form1();
    bool settingsWindowBuilt() const { return m_form1 != nullptr; }
    UserOptions& options() const { return *m_options; }
    TSummary& summary() const { return *m_summary; }
    Settings& settings() const { return *m_settings; }
    // The Mailboxes page's server lookup, for a server address left empty.
    ServerLookupWait& mailboxLookup() const { return *m_mailboxLookup; }
    // The sign-ins of the mailboxes besides the login window's.
    MailboxSignIns& mailboxSignIns() const { return *m_signIns; }

private:
    // Destroyed in reverse: the windows before the application object.
    // Every window and the application tell through this one.
    std::unique_ptr<SingleBoxDialogs> m_dialogs;
    std::unique_ptr<TApplication> m_application;
    std::unique_ptr<UserOptions> m_options; // read by every window: outlives them
    std::unique_ptr<TStart> m_start;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TSummary> m_summary;
    std::unique_ptr<SummaryMailbox> m_summaryMailbox;
    std::unique_ptr<MailboxProbe> m_mailboxProbe; // the Mailboxes page's login before it keeps one
    std::unique_ptr<ServerLookupWait> m_mailboxLookup;
    std::unique_ptr<Settings> m_settings;
    ILauncher* m_launcher = nullptr;           // the settings window's, for its web link
    std::unique_ptr<MailboxSignIns> m_signIns; // follows the settings' list of mailboxes
};

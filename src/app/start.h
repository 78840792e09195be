// TStart: the main window, which is the login window, and the watcher behind the tray icon.
#pragma once

#include "settings/settings.h"
#include "watch/loginoutcome.h"
#include "watch/mailboxexchange.h"

#include <QDialog>
#include <QEvent>
#include <functional>
#include <memory>

class CheckSchedule;
class ConnectionSecurity;
class IBeeper;
class ILauncher;
class INotificationArea;
class INotifier;
class MailboxesPresenter;
class MailboxSet;
class MailboxWatch;
class NewMailAnnouncer;
class OAuthLogin;
class PassOptions;
class PopMenu;
class ProviderSignIn;
class ServerAddressLookup;
class ServerLookupWait;
class QFrame;
class QLabel;
class QPushButton;
class TApplication;
class TForm1;
class TSummary;
class TrayPresence;
class TTrayIcon;
class TWait;
class UserOptions;
class WakeUpWatcher;
struct ServerTrace;
struct TraceFindings;

// The main window. First of all the login window; once logged in it hides and
// the program lives in the notification area, driven by its timers and tray
// menu. Its handlers are short orchestrations: the mailbox is a MailboxWatch
// (src/watch/), and what the user sees of it is decided by its presenters
// (docs/ARCHITECTURE.md lists them). Its sources: start.cpp (the window, the
// login, the error reports), startcheck.cpp (the check), startmenu.cpp (the
// tray menu, the blinking).
class TStart : public QDialog
{
    Q_OBJECT
public:
    // The login request posted by OK and by the automatic login.
    static constexpr QEvent::Type WM_LOGIN_REQUEST = QEvent::Type(QEvent::User + 1);

    TStart(TApplication& application, IDialogs& dialogs, IBeeper& beeper, ILauncher& launcher,
           INotificationArea& notificationArea, QWidget* parent = nullptr);
    ~TStart() override;

    // The user's options, the settings window (built by settingsWindow at
    // its first opening), the summary window and the store; handed over by
    // the start-up before the loop runs.
    void attach(UserOptions& options, std::function<TForm1&()> settingsWindow, TSummary& summary,
                Settings& settings);
    LoginFields loginFields() const;
    void showCentred(); // centred on the screen, the focus in userid
    // With "Notify" ticked and a notification server, a pass's new mails are one notice.
    void setNotifier(INotifier* notifier);
    void setWakeUpWatcher(WakeUpWatcher* watcher); // resumes and the network's return
    void BringForward(); // a second start of the program asked this one to come forward

    // Controls and components.
    QFrame *Panel1 = nullptr, *Panel2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLineEdit *userid = nullptr, *password = nullptr;
    QComboBox* Addressc = nullptr;
    QCheckBox* SignInBox = nullptr;     // "Sign in with the provider": a token, not the password
    QPushButton* SignInSetup = nullptr; // the settings window's Sign-in page
    QLabel* CoverPnl = nullptr;
    QPushButton *ok = nullptr, *Cancel = nullptr;
    TWait* Wait1 = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr;
    TTrayIcon* Tray = nullptr;
    PopMenu* popmenu = nullptr;
    // The tooltip's words, the last check's news, the blink's next phase.
    QString HintPrefix, HintSuffix;
    bool NewMailFound = false;
    int BlinkPhase = 0;

    // Login window.
    void FormActivate();
    void okClick();
    void CancelClick();
    void WMLoginRequest();
    TraceFindings popDisplay(const ServerTrace& trace); // the error reports of every trace text

    // Mail check and pop-ups.
    void SetSinglePlural(int count);
    void GetAndDisplayMessages();
    void CheckForMailsNow();
    void Timer1Timer();
    void CheckNow1Click();
    void PopUpAllMails();

    // Tray menu.
    void MailSummary1Click();
    void RunMailer1Click();
    void EnabledClick();
    void Options1Click();
    void Help1Click();
    void Exit1Click();
    void TrayDblClick(QObject* sender);
    void Timer2Timer();

    bool CheckEnabled() const; // the Enabled item carries its check mark
    MailboxWatch& watch() const { return *m_watch; }
    // The mailboxes besides this one, and what the user sees of them; made by attach().
    MailboxSet* mailboxes() const { return m_mailboxes.get(); }
    MailboxesPresenter* otherMailboxes() const { return m_others.get(); }
    MailboxExchange& exchange() const; // held by the login, the check and the summary
    void ForgetAnnounced();            // the next check lists every waiting mail again
    QString LastPassFailure() const;   // why the last pass could not read a new mail
    bool LoggedIn() const { return m_loggedIn; }
    const LoginOutcome& LastLoginOutcome() const { return m_lastLogin; }
    TrayPresence& tray() const { return *m_tray; }
    // The login window's server lookup, for a server address left empty.
    ServerLookupWait& serverLookup() const { return *m_finder; }
    // Made by attach(); null before.
    OAuthLogin* oauthLogin() const;
    PassOptions* passOptions() const { return m_options.get(); }
    // Shows the settings and summary windows modally; tests replace it.
    std::function<void(QDialog& window)> ShowModal;

protected:
    bool event(QEvent* event) override;
    void reject() override;

private:
    void createControls();
    void layoutControls();
    void createComponents(INotificationArea& notificationArea);
    void focusField(QWidget* field);
    void loginFailed(QWidget* focus);
    LoginOutcome attemptLogin(); // connect, log in, STAT, QUIT
    void SignInSetupClick();
    // The settings window, built at the first call, showing the options as
    // they are now.
    TForm1& settingsWindow();
    QString countHint() const; // the tooltip's count text, as SetSinglePlural worded it
    void startMailer(const QString& notSelectedText);
    void showNothingNew();
    void enabledChanged();
    void showCheckFailed(); // in the tooltip
    // The other mailboxes' periodic checks, while this one's run.
    void scheduleOthers();

    TApplication& m_application;
    IDialogs& m_dialogs;
    IBeeper& m_beeper;
    ILauncher& m_launcher;
    MailboxWatch* m_watch = nullptr;
    UserOptions* m_userOptions = nullptr;
    std::function<TForm1&()> m_settingsWindow;
    TSummary* m_summary = nullptr;
    Settings* m_settings = nullptr;
    INotifier* m_notifier = nullptr;
    bool m_quietReports = false;  // a periodic check: failures go to the tooltip, not to boxes
    bool m_passAnswer = true;     // the last answer to the pop-up question, for the mails it was about
    bool m_checkNowWaits = false; // "Check Now" waits for another mailbox's boxes to close
    bool m_autoLoginPosted = false;
    bool m_loggedIn = false;
    LoginOutcome m_lastLogin;

    TrayPresence* m_tray = nullptr;
    CheckSchedule* m_schedule = nullptr;
    ServerLookupWait* m_finder = nullptr;
    std::unique_ptr<ServerAddressLookup> m_lookup;
    std::unique_ptr<PassOptions> m_options;
    std::unique_ptr<NewMailAnnouncer> m_announcer;
    std::unique_ptr<ConnectionSecurity> m_security;
    // After the announcer: they go before it.
    std::unique_ptr<MailboxSet> m_mailboxes;
    std::unique_ptr<MailboxesPresenter> m_others;
    ProviderSignIn* m_signIn = nullptr;
};

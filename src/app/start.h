// TStart: the main window, which is the login window, and the watcher behind the tray icon.
#pragma once

#include "settings/settings.h"
#include "watch/loginoutcome.h"
#include "watch/mailboxexchange.h"

#include <QDialog>
#include <QEvent>
#include <QSet>
#include <functional>
#include <memory>

class IBeeper;
class IDialogs;
class ILauncher;
class INotificationArea;
class INotifier;
class MailboxWatch;
struct MailboxAccount;
struct OAuthClient;
class SignInTokens;
struct ServerTrace;
struct TraceFindings;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TApplication;
class NewMailAnnouncer;
class OAuthLogin;
class PassOptions;
class TForm1;
class PopMenu;
class TSummary;
class ServerLookupWait;
class TrayPresence;
class TTrayIcon;
class TWait;
class WakeUpWatcher;

// The main window. First of all the login window; once logged in it hides and
// the program lives in the notification area, driven by its timers and its
// tray menu. The mailbox it watches is a MailboxWatch (src/watch/), which
// holds the POP3 client and every exchange with the server; this window
// decides what the user sees of it, through its presenters: the server
// error table (servererrors.h), the pop-up pass (NewMailAnnouncer) and the
// tray icon or its stand-in (TrayPresence).
//
// Its sources: start.cpp (the window, the login, the error reports),
// startcheck.cpp (the check), startmenu.cpp (the tray menu, the blinking),
// startoauth.cpp (the sign-in with the provider), startsecurity.cpp (the
// connection's security) and startlookup.cpp (the server looked up from
// the mail address).
class TStart : public QDialog
{
    Q_OBJECT
public:
    // The login request posted by OK and by the automatic login.
    static constexpr QEvent::Type WM_LOGIN_REQUEST = QEvent::Type(QEvent::User + 1);

    TStart(TApplication& application, IDialogs& dialogs, IBeeper& beeper, ILauncher& launcher,
           INotificationArea& notificationArea, QWidget* parent = nullptr);
    ~TStart() override;

    // The windows created after this one, and the store; handed over by the
    // start-up before the loop runs.
    void attach(TForm1& form1, TSummary& summary, Settings& settings);
    LoginFields loginFields() const;

    // Shows the window centred on the screen with the focus in userid.
    void showCentred();

    // The desktop's notification server: with "Notify" ticked and a server
    // there, the new mails of a pass are one notice instead of boxes.
    void setNotifier(INotifier* notifier);
    // Resumes and a network that comes back start a waiting check at once;
    // while the network is known to be down no check is tried.
    void setWakeUpWatcher(WakeUpWatcher* watcher);

    // Controls.
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* userid = nullptr;
    QLineEdit* password = nullptr;
    QComboBox* Addressc = nullptr;
    // "Sign in with the provider": the login takes a token, not the password.
    QCheckBox* SignInBox = nullptr;
    QPushButton* SignInSetup = nullptr; // the settings window's Sign-in page, from the login window
    QLabel* CoverPnl = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* Cancel = nullptr;
    TWait* Wait1 = nullptr;

    // Non-visual members.
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    TTrayIcon* Tray = nullptr;
    PopMenu* popmenu = nullptr;

    // The tooltip's words and the last check's news.
    QString HintPrefix;
    QString HintSuffix;
    bool NewMailFound = false;
    int BlinkPhase = 0;

    // Login window.
    void FormActivate();
    void okClick();
    void CancelClick();
    void WMLoginRequest();
    // The server error reports, for every trace text of the watch's client.
    TraceFindings popDisplay(const ServerTrace& trace);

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

    // Whether the tray menu's Enabled item carries its check mark.
    bool CheckEnabled() const;
    // The mailbox watched: its client, its counts and what it announced.
    MailboxWatch& watch() const { return *m_watch; }
    // Whether an exchange with the server may begin now; held by the
    // login, the check, the summary's refresh and the summary's delete.
    MailboxExchange& exchange() const;
    // Forgets the announced mails and the summary's rows: the next check
    // lists every waiting mail again.
    void ForgetAnnounced();
    // Why the last pop-up pass could not read a new mail; empty when it could.
    QString LastPassFailure() const;
    bool LoggedIn() const { return m_loggedIn; }
    // What the last login attempt came to.
    const LoginOutcome& LastLoginOutcome() const { return m_lastLogin; }

    // The sign-in with the provider; null until attach().
    OAuthLogin* oauthLogin() const { return m_oauth; }
    // The login window's server lookup (its limits and authorities for tests).
    ServerLookupWait& serverLookup();
    // The options the passes read: the settings window's, with the
    // override of a pass under way; null until attach().
    PassOptions* passOptions() const { return m_options.get(); }

    // A second start of the program asked this one to come forward.
    void BringForward();

    // The tray icon, or the window in its stead.
    TrayPresence& tray() const { return *m_tray; }

    // Shows the settings and summary windows modally; tests replace it.
    std::function<void(QDialog& window)> ShowModal;

protected:
    bool event(QEvent* event) override;
    void reject() override;

private:
    void createControls();
    void layoutControls();
    void createComponents();
    void focusField(QWidget* field);
    void loginFailed(QWidget* focus);
    // One attempt with the login fields: connect, log in and ask the
    // status, then QUIT; the boxes of the error reports show on the way.
    LoginOutcome attemptLogin();
    QWidget* fieldOf(LoginOutcome::Focus focus) const;
    // The connection's security (startsecurity.cpp). The account's pinned
    // certificate and whether the server must be reached with TLS, as the
    // store knows them for address.
    void fillServerSecurity(MailboxAccount& account) const;
    // Before a check: the store may have forgotten them meanwhile.
    void refreshServerSecurity();
    // Whether a login in the clear may go to the watched server: asked only
    // when a user waits (never in a timer check), the answer kept per server.
    bool clearTextConsent();
    // After a login that went through: the server reached with TLS from now
    // on must be; a pin the system's authorities replaced goes.
    void noteServerSecurity();
    // After a connection stopped for its security: tells why through tell,
    // or asks whether to trust the certificate. True when the user trusted
    // it and the connection is worth trying again.
    bool tellSecurityStop(const QString& address, const std::function<void(const QString&)>& tell);
    bool offerTrust(const QString& address, const std::function<void(const QString&)>& tell);
    // A timer check stopped for its security: one desktop notice, when notices are on.
    void noticeSecurityStop(const QString& hint);

    // With no server address and a mail address as the user id
    // (startlookup.cpp): looks the server up, showing each step on CoverPnl,
    // and puts it into Addressc; false when none was found (said in a box)
    // or Cancel stopped the lookup.
    bool lookUpServerIfWanted();
    // Whether the address of this attempt is one the lookup found, not one
    // the user typed: its certificate must check against the system's
    // authorities, and no other certificate is offered for trust.
    bool addressWasFound() const;
    void tellFoundServerRefused();

    // With "Sign in with the provider" ticked (startoauth.cpp): the login's
    // token in *token, the browser only when the user asked for the login;
    // false when the login cannot go on (told in a box).
    bool prepareLoginToken(QString* token);
    // Check Now after the provider ended the sign-in: asks whether to sign
    // in again in the browser. False when that sign-in failed (told in a box).
    bool offerSignInAgain();
    // What the sign-in has to tell once (a sign-in that could not be saved,
    // one for this run only, a registration the provider refuses), each in a
    // box: at once during the login, after the check has ended otherwise.
    void tellSignInNotices(bool now);
    // While the sign-in waits for the browser, the cover says so; Cancel then ends that wait.
    void showBrowserWait(bool waiting);
    // The settings window on its Sign-in page, shown from the login window.
    void SignInSetupClick();
    // Whether a saved sign-in may log in by itself at start-up.
    bool savedSignInReady() const;
    // The tooltip's count text for MailCount, as SetSinglePlural last worded it.
    QString countHint() const;
    // Starts the mail program of the settings, or tells (in the caller's
    // words) that none is chosen.
    void startMailer(const QString& notSelectedText);
    void showNothingNew();
    void enabledChanged();
    void restartCheckTimerIfEnabled();
    // Tells, in the tooltip, the check that ended with an error.
    void showCheckFailed();
    // The notices' actions, and a wake-up.
    void noticeAction(const QString& key);
    void wokeUp();
    void networkKnownDownChanged();
    // The network is said to be down, freshly enough to skip a tick.
    bool checkHeldBackByNetwork() const;

    TApplication& m_application;
    IDialogs& m_dialogs;
    IBeeper& m_beeper;
    ILauncher& m_launcher;
    INotificationArea& m_notificationArea;
    MailboxWatch* m_watch = nullptr;
    TForm1* m_form1 = nullptr;
    TSummary* m_summary = nullptr;
    Settings* m_settings = nullptr;
    TrayPresence* m_tray = nullptr;

    // During a periodic check: failures are told in the tooltip, not in boxes.
    bool m_quietReports = false;
    bool m_lastCheckSecurity = false; // the last check failed for the connection's security
    QString m_securityNoticeShown;    // the stop the last desktop notice told
    QSet<QString> m_clearTextThisRun; // servers the user let a login in the clear go to
    bool m_autoLoginPosted = false;
    bool m_loggedIn = false;
    LoginOutcome m_lastLogin;

    OAuthLogin* m_oauth = nullptr;
    std::unique_ptr<SignInTokens> m_tokens;
    ServerLookupWait* m_serverLookup = nullptr;
    QString m_foundAddress;            // the address the last lookup put into Addressc
    bool m_signInAsked = true;         // the pending login request is the user's own
    bool m_signInAgainOffered = false; // after the mail server refused a new sign-in, once a run
    std::unique_ptr<PassOptions> m_options;
    std::unique_ptr<NewMailAnnouncer> m_announcer;

    INotifier* m_notifier = nullptr;
    WakeUpWatcher* m_wakeUp = nullptr;
};

// TStart: the main window, which is the login window, and the watcher behind the tray icon.
#pragma once

#include "app/announcedmails.h"
#include "app/loginoutcome.h"
#include "app/newmailnotice.h"
#include "pop3/headercapture.h"
#include "pop3/headerdigest.h"
#include "settings/settings.h"

#include <QDialog>
#include <QEvent>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

class IBeeper;
class IDialogs;
class ILauncher;
class INotificationArea;
class INotifier;
class MailboxExchange;
struct OAuthClient;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TApplication;
class FallbackWindow;
class FailureReason;
class OAuthLogin;
class TForm1;
class TPop3Client;
class PopMenu;
class TSummary;
class TTrayIcon;
class TWait;
class WakeUpWatcher;

// The main window. First of all the login window; once logged in it hides and
// the program lives in the notification area, driven by its timers and its
// tray menu. It owns the POP3 client and every exchange with the server.
//
// The implementation is spread over four sources: start.cpp (the window, the
// login and the server error reports), startcheck.cpp (the mail check and the
// new-mail pop-ups), startmenu.cpp (the tray menu, the blinking, the
// fallback window) and startoauth.cpp (the login and the checks with a token
// of the provider).
class TStart : public QDialog
{
    Q_OBJECT
public:
    // The login request posted by OK and by the automatic login.
    static constexpr QEvent::Type WM_LOGIN_REQUEST = QEvent::Type(QEvent::User + 1);

    // exchange is the one-exchange-at-a-time guard, shared with the summary window.
    TStart(TApplication& application, IDialogs& dialogs, IBeeper& beeper, ILauncher& launcher,
           INotificationArea& notificationArea, MailboxExchange& exchange, QWidget* parent = nullptr);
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
    QLabel* CoverPnl = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* Cancel = nullptr;
    TWait* Wait1 = nullptr;

    // Non-visual members.
    TPop3Client* pop = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    TTrayIcon* Tray = nullptr;
    PopMenu* popmenu = nullptr;

    // The mail check's state.
    int MailCount = 0;
    int NextToPop = 0;
    QString HintPrefix;
    QString HintSuffix;
    bool NewMailFound = false;
    int BlinkPhase = 0;

    // Login window.
    void FormActivate();
    void okClick();
    void CancelClick();
    void WMLoginRequest();
    void popDisplay(QObject* sender, const QString& msg);

    // Mail check and pop-ups.
    void SetSinglePlural(int count);
    void GetAndDisplayMessages();
    void CheckForMailsNow();
    void Timer1Timer();
    void CheckNow1Click();
    void PopUpAllMails();
    void popMessageLine(QObject* sender);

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
    // Whether an exchange with the server may begin now; held by the
    // login, the check, the summary's refresh and the summary's delete.
    MailboxExchange& exchange() const { return m_exchange; }
    // Forgets the announced mails and the summary's rows: the next check
    // lists every waiting mail again.
    void ForgetAnnounced();
    // A pass announces (beeps, boxes) at most this many mails; the rest get
    // their rows and the tooltip counts them.
    static constexpr int MaxAnnouncedPerPass = 10;
    // Mails whose LIST and TOP go out ahead of their replies, where the
    // server takes commands in a stream.
    static constexpr int PipelineWindow = 32;
    // A pass lists at most this many mails; the next check goes on.
    static constexpr int MaxMailsPerPass = 20000;
    // Why the last pop-up pass could not read a new mail; empty when it could.
    QString LastPassFailure() const { return m_passFailure; }
    // Whether the last check recognised new mail by the server's ids.
    bool CheckedByIds() const { return m_byIds; }
    // Whether the server at address answered UIDL with "-ERR" this run.
    bool ServerLacksUidl(const QString& address) const { return m_serversWithoutUidl.contains(address); }
    // Whether the last check's status query failed, and why.
    bool LastCheckFailed() const { return m_lastCheckFailed; }
    QString LastCheckFailure() const { return m_lastCheckFailure; }
    bool LoggedIn() const { return m_loggedIn; }
    // What the last login attempt came to.
    const LoginOutcome& LastLoginOutcome() const { return m_lastLogin; }

    // The sign-in with the provider; null until attach().
    OAuthLogin* oauthLogin() const { return m_oauth; }
    // With the sign-in ticked, a new access token for the client's next
    // login (never through the browser); false, with *failure, when none.
    bool PrepareTokenForLogin(QString* failure);

    // A second start of the program asked this one to come forward.
    void BringForward();

    // The window shown instead of the tray icon when there is no
    // notification area; null until it is needed.
    FallbackWindow* fallbackWindow() const { return m_fallback; }
    // How often the icon is tried again while the fallback window shows.
    static constexpr int TrayRetryInterval = 10000;
    QTimer* TrayRetryTimer() const { return m_trayRetry; }
    // While the icon shows: how often the program looks whether the
    // desktop's panel, and the icon with it, is still there.
    static constexpr int TrayWatchInterval = 2000;
    QTimer* TrayWatchTimer() const { return m_trayWatch; }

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
    // The report of the server error table's row (from 0).
    void reportServerError(int row);
    // After a connect that a certificate ended: why, and the offer to trust
    // that certificate for the address from now on.
    void offerTrust(const QString& address);
    // Once per address: that the password went out unencrypted.
    void tellClearText(const QString& address);

    // A new mail whose header a pass has read.
    struct FetchedMail
    {
        int number = 0;
        QString uidl;
        qint64 octets = 0;
        QString from, subject; // decoded
        QString headerText;    // the taken header lines, for the box
        QByteArray headerDigest;
    };

    // Connects and asks the mailbox's status; whether both succeeded.
    bool connectAndStat();

    // With "Sign in with the provider" ticked (startoauth.cpp): the login's
    // token, the browser only when the user asked for the login; false when
    // the login cannot go on (told in a box).
    bool prepareLoginToken();
    // Hands the client an access token for the next login; false, with
    // *failure for the user, when there is none.
    bool prepareToken(bool mayOpenBrowser, QString* failure);
    // The same for a client registration already looked up.
    bool takeToken(const OAuthClient& client, bool mayOpenBrowser, QString* failure);
    // Check Now after the provider ended the sign-in: asks whether to sign
    // in again in the browser. False when that sign-in failed (told in a box).
    bool offerSignInAgain();
    // connectAndStat with tokens: a token the server refuses is refreshed
    // and tried once more, before the refusal is told.
    bool connectAndStatWithToken();
    // Why the last connectAndStat failed, for the tooltip and the boxes.
    QString failureText(const FailureReason& reason) const;
    // Whether a saved sign-in may log in by itself at start-up.
    bool savedSignInReady() const;
    // In the check's session: the ids of mails 1..count, or nothing when new
    // mail is to be recognised by the count. False when the session broke.
    bool readMailIds(int count, std::optional<QStringList>& ids);
    // The ids of the whole listing in this session; nothing when the server
    // refused UIDL or its listing cannot be trusted. False when the session broke.
    bool readIdListing(int count, std::optional<QStringList>& ids);
    // One session: the headers of up to limit new mails; complete when none
    // is left to read at that session's count.
    QList<FetchedMail> fetchNewMails(int limit, bool& complete);
    // The mails of fetchNewMails, in the session: which ones, by number.
    bool chooseMailsToFetch(int limit, QList<NewMail>& chosen, bool& complete);
    // Notes that the mail read has been announced.
    void markAnnounced(const FetchedMail& mail);
    // Tells the user of the mails read (after the session's QUIT): summary
    // row, tooltip, beep and box as the options say; announce false gives
    // rows only.
    void showFetchedMails(const QList<FetchedMail>& mails, bool announce);
    void passFailed(const QString& reason);
    // The tooltip's count text for MailCount, as SetSinglePlural last worded it.
    QString countHint() const;
    void setTrayHint(const QString& hint);
    void setTrayIcon(const QIcon& icon);
    void setTrayActive(bool active);
    void minimizeToTray();
    void showTrayFallbackIfNeeded();
    void retryTrayIcon();
    void watchTrayPanel();
    void messageWithoutTray(const QString& text);
    // Starts the mail program of the settings, or tells (in the caller's
    // words) that none is chosen.
    void startMailer(const QString& notSelectedText);
    void showNothingNew();
    void enabledChanged();
    void restartCheckTimerIfEnabled();
    // Tells, in the tooltip, a check that ended with an error.
    void checkFailed(const QString& reason);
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
    MailboxExchange& m_exchange;
    TForm1* m_form1 = nullptr;
    TSummary* m_summary = nullptr;
    Settings* m_settings = nullptr;
    FallbackWindow* m_fallback = nullptr;
    // While the fallback window stands in for the icon: tries the icon again.
    QTimer* m_trayRetry = nullptr;
    // While the icon shows: notices a panel that went away.
    QTimer* m_trayWatch = nullptr;

    HeaderCapture m_capture;
    HeaderDigest m_digest;
    AnnouncedMails m_announced;
    QStringList m_knownIds; // of mails 1.. at the last check that read them
    QSet<QString> m_serversWithoutUidl;
    QList<NewMail> m_pending; // found new by their ids, not announced yet
    bool m_byIds = false;
    QString m_passFailure;
    bool m_lastCheckFailed = false;
    QString m_lastCheckFailure;
    // During a periodic check: failures are told in the tooltip, not in boxes.
    bool m_quietReports = false;
    bool m_autoLoginPosted = false;
    bool m_loggedIn = false;
    // During a login attempt: where the error reports note what they told.
    LoginOutcome* m_loginReports = nullptr;
    LoginOutcome m_lastLogin;

    OAuthLogin* m_oauth = nullptr;
    bool m_signInAsked = true;       // the pending login request is the user's own
    bool m_holdTokenRefusal = false; // a refused token is tried again, not told
    bool m_tokenRefusedByServer = false;
    QString m_tokenFailure; // why the last check had no token; empty when it had one

    INotifier* m_notifier = nullptr;
    WakeUpWatcher* m_wakeUp = nullptr;
    // During a pass told by one notice: the mails it names.
    bool m_noticePass = false;
    QList<NewMailNotice::Mail> m_noticeMails;
};

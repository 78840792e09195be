// TForm1: the settings window (pages Settings, Mailboxes, Sign-in and About) over the user's options.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class IDialogs;
class AutoStartEntry;
class ILauncher;
class IMailboxProbe;
class IServerFinder;
class MailboxList;
class MailboxesPage;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class SpinEdit;
class UserOptions;

// The settings window. Its controls show the user's options (UserOptions),
// which the rest of the program reads: loadOptions() puts them into the
// controls, and every change of a box or a field is written back at once,
// with the minutes as they count; the check timer follows the minutes at OK.
class TForm1 : public QDialog
{
    Q_OBJECT
public:
    TForm1(UserOptions& options, IDialogs& dialogs, ILauncher& launcher, QWidget* parent = nullptr);
    // A window over options of its own, for showing the window alone.
    TForm1(IDialogs& dialogs, ILauncher& launcher, QWidget* parent = nullptr);
    ~TForm1() override;

    // The options the window shows and changes.
    UserOptions& options() const { return m_options; }
    // Shows the options in the controls: at the window's creation and before
    // each showing, since the program may have changed them meanwhile.
    void loadOptions();
    // Writes what the controls show into the options.
    void takeOptions();

    // What the window needs of the rest of the program, handed at creation.
    QTimer* CheckTimer = nullptr;       // the main window's Timer1
    std::function<bool()> CheckEnabled; // the tray menu's Enabled is ticked
    std::function<void()> OnSave;       // the store's save from this window
    std::function<void()> OnSignOut;    // "Sign out" on the Sign-in page
    // Forgets every server's trusted certificate, TLS record and clear-text
    // answer; the number of records removed, -1 with *error when the store
    // could not be written.
    std::function<int(QString* error)> ForgetTrust;

    // The list the Mailboxes page shows and changes, and the login it tries
    // before it keeps a mailbox.
    void setMailboxes(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder);

    // The minutes as OK reads them: a whole number brought into 1..30, other text 1.
    int MinitsValue() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* Options = nullptr;
    QWidget* TabSheet1 = nullptr;
    SpinEdit* Minits = nullptr;
    QCheckBox* Sound = nullptr;
    QCheckBox* Notify = nullptr; // new mail as desktop notifications instead of boxes
    QCheckBox* PopUpChkBox = nullptr;
    QCheckBox* ask = nullptr;
    QCheckBox* SavePassWd = nullptr;
    QCheckBox* AutoStart = nullptr; // "Start Postlark when I log in"
    QLineEdit* path = nullptr;
    QPushButton* Browse = nullptr;
    QPushButton* ClearBtn = nullptr;
    // "Forget trusted certificates": the way back for a mailbox that moved.
    QPushButton* ForgetTrustBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QLabel* Label7 = nullptr;
    MailboxesPage* MailboxesTab = nullptr; // the list of mailboxes, each change saved at once
    // The Sign-in page: the user's own registration with the provider and,
    // for a server the provider table does not know, its endpoints.
    QWidget* SignInPage = nullptr;
    QLineEdit* ClientId = nullptr;
    QLineEdit* ClientSecret = nullptr; // shown masked, stored protected
    QLineEdit* AuthorizationUrl = nullptr;
    QLineEdit* TokenUrl = nullptr;
    QLineEdit* Scope = nullptr;
    QLineEdit* RevocationUrl = nullptr; // where the provider ends a sign-in (RFC 7009); may stay empty
    QPushButton* SignOutBtn = nullptr;  // "Sign out": forgets the sign-in, and ends it at the provider

public slots:
    void OKBtnClick();
    void BrowseClick();
    void ClearBtnClick();
    void ForgetTrustBtnClick();
    void PopUpChkBoxClick();
    void Label7Click();
    void Label7MouseDown();
    void Label7MouseUp();
    void AutoStartClick(bool on);

public:
    // The web address that the About page shows and opens.
    static QString WebAddress();

    // Closed without OK (by the window manager): what the controls show stays
    // in effect, as every change does, but is not saved.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* createSettingsPage();
    QWidget* createAboutPage();
    // The About page's faces, places and logo, set when the window first
    // shows: a window that is never opened opens none of their fonts.
    void finishAboutPage();
    bool m_aboutFinished = false;
    QWidget* createSignInPage();

    std::unique_ptr<UserOptions> m_ownOptions; // only for a window over options of its own
    UserOptions& m_options;
    IDialogs& m_dialogs;
    ILauncher& m_launcher;
    std::unique_ptr<AutoStartEntry> m_autoStartEntry;
    QString m_lastOpenedFile; // the file last confirmed in the open dialog
};

// ProviderSignIn: the login window's sign-in with the provider, and the tokens of the checks after it.
#pragma once

#include "settings/settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class IDialogs;
class ITokenSource;
class OAuthLogin;
class OAuthTokenStore;
class QLabel;
class SignInTokens;
class UserOptions;
class TrayPresence;
class TWait;
struct LoginOutcome;

// With "Sign in with the provider" ticked, a login and the checks after it
// hand the mail server a token of the provider instead of the password.
// This takes the login's token (the browser only when the user asked for the
// login), offers a new sign-in when one has ended or the mail server refused
// it, tells what the sign-in has to tell once, and shows on the window's
// cover while the sign-in waits for the browser.
class ProviderSignIn : public QObject
{
    Q_OBJECT
public:
    // showSetup shows the settings window on its Sign-in page.
    ProviderSignIn(const LoginFields& fields, QLabel& cover, OAuthTokenStore& store, TWait& wait,
                   const UserOptions& options, IDialogs& dialogs, TrayPresence& tray,
                   std::function<void()> showSetup, QObject* parent = nullptr);
    ~ProviderSignIn() override;

    // The cover's words while the browser is waited for, and the question
    // after the mail server refused a new sign-in of user: the Mailboxes
    // page's login says the same.
    static QString browserWaitText();
    static QString signInAgainQuestion(const QString& user);

    OAuthLogin& login() const { return *m_login; }
    // The checks' tokens, for the account of the last login.
    ITokenSource& tokens() const;
    void setAccount(const QString& address, const QString& user);

    // The login request about to come is the program's own (a saved
    // sign-in at start-up): one that no longer works never opens the browser.
    void nextLoginByItself() { m_userAsked = false; }
    // Whether a saved sign-in may log in by itself at start-up.
    bool savedSignInReady() const;
    // The login's token in *token, empty without the sign-in ticked; false
    // when the login cannot go on (told in a box, or cancelled).
    bool prepareLoginToken(QString* token);
    // Cancel during the wait for the browser ends that wait; false when none runs.
    bool cancelBrowserWait();
    // A login that went through: the sign-in is kept, and what it has to tell is told.
    void loginAccepted();
    // A failed login: a new sign-in the mail server refused (made with
    // another account, say) is not kept; true then.
    bool loginRefused(const LoginOutcome& outcome);
    // After such a refusal, once a run: whether to sign in again with the account of user.
    bool askSignInAgain(const QString& user);
    // Check Now after the provider ended the sign-in: asks whether to sign
    // in again in the browser. False when that sign-in failed (told in a box).
    bool offerSignInAgain();
    // What the sign-in has to tell once (a sign-in that could not be saved,
    // one for this run only, a registration the provider refuses), each in a
    // box: at once during the login, after the check has ended otherwise.
    void tellNotices(bool now);

private:
    void showBrowserWait(bool waiting);

    LoginFields m_fields;
    QLabel& m_cover;
    OAuthTokenStore& m_store;
    const UserOptions& m_options;
    IDialogs& m_dialogs;
    TrayPresence& m_tray;
    std::function<void()> m_showSetup;
    OAuthLogin* m_login;
    std::unique_ptr<SignInTokens> m_tokens;
    bool m_userAsked = true;           // the pending login request is the user's own
    bool m_signInAgainOffered = false; // after the mail server refused a new sign-in, once a run
};

// MailboxSignIn: the sign-in with the provider of one mailbox besides the login window's.
#pragma once

#include "watch/tokenservice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class OAuthLogin;
class OAuthTokenStore;
class UserOptions;
class TWait;
class WaitInputFilter;
class QWidget;

// The sign-in of one mailbox of the list that signs in with the provider:
// its refresh token in a store of its own (OAuthTokenStore, kept under the
// mailbox's value, or held in memory until the list keeps the mailbox), its
// session, and the registration of the settings window's Sign-in page.
//
// The Mailboxes page's login takes tokens through login() in a wait of its
// own, as the login window does; the mailbox's runner asks through
// ITokenService without ever blocking the GUI thread. Both share the one
// session, so one refresh token is never refreshed twice at once.
class MailboxSignIn : public QObject, public ITokenService
{
    Q_OBJECT
public:
    MailboxSignIn(std::unique_ptr<OAuthTokenStore> store, const UserOptions& options,
                  QObject* parent = nullptr);
    ~MailboxSignIn() override;

    OAuthLogin& login() const { return *m_login; }
    OAuthTokenStore& store() const { return *m_store; }
    TWait& wait() const { return *m_wait; }
    // Input to widget passes while the login waits (the window's Cancel).
    void letThrough(QWidget& widget);
    // The mailbox: the client is put together for it, and the notices name it.
    void setAccount(const QString& address, const QString& user, const QString& name);
    QString key() const { return m_key; }

    void requestToken(std::function<void(const TokenAnswer&)> answer) override;
    void tokenRefused() override;
    void tokenAccepted() override;
    QStringList takeNotices() override;

private:
    void answerAll(const TokenAnswer& answer);
    void sessionFailed(const QString& text, bool signInNeeded, const QString& brief);

    std::unique_ptr<OAuthTokenStore> m_store;
    const UserOptions& m_options;
    TWait* m_wait;
    WaitInputFilter* m_filter;
    OAuthLogin* m_login;
    QString m_address, m_user, m_name, m_key;
    std::vector<std::function<void(const TokenAnswer&)>> m_waiting;
    QStringList m_notices;
};

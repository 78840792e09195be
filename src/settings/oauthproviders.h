// OAuthProviders: the mail providers whose servers take an access token, as data.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

// A mail provider whose POP3 server takes an OAuth 2.0 access token instead
// of a password. The client id (and, where the provider's desktop flow needs
// one, the client secret) is the user's own registration, entered in the
// settings window: nothing of ours is built in.
struct OAuthProvider
{
    QString name;
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString scope;
    QString mechanism;     // the SASL mechanism its POP3 server takes
    bool needsSecret;      // its desktop flow sends a client secret too
    QStringList pop3Hosts; // server names that belong to it
    // What the provider needs before it hands out a refresh token, so that
    // the sign-in lasts beyond this run: parameters of the authorization
    // request, and a word added to the scope.
    QList<std::pair<QString, QString>> offlineParameters = {};
    QString offlineScope = {};
    // The offline parts only for a scope of OpenID Connect (with "openid"),
    // where "offline_access" is the standard's own word; another server may
    // refuse a scope it does not know.
    bool offlineOnlyWithOpenId = false;
    // The client secret as HTTP Basic authentication (RFC 6749 section
    // 2.3.1), rather than in the form body.
    bool basicAuthentication = false;
    // Where it takes a token back (RFC 7009); empty when it offers nothing.
    QUrl revocationUrl = {};
};

// The providers Postlark knows, as data.
const QList<OAuthProvider>& OAuthProviders();

// The values for a server the table does not know: its endpoints and scope
// come from the settings window, the rest from here.
const OAuthProvider& OAuthOtherServer();

// The provider of a POP3 server address as the login window takes it
// ("host", "host:port", "pop3s://host"); nothing for an unknown host.
const OAuthProvider* OAuthProviderForHost(const QString& address);

// The scope to ask for: scope, with the provider's offline word added when
// it needs one and the scope lacks it. *offline tells whether the offline
// parameters go with it.
QString OAuthScopeFor(const OAuthProvider& provider, const QString& scope, bool* offline);

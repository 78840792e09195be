// OAuthProviders: the mail providers whose servers take an access token, as data.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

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
};

// The providers Postlark knows, as data.
const QList<OAuthProvider>& OAuthProviders();

// The provider of a POP3 server address as the login window takes it
// ("host", "host:port", "pop3s://host"); nothing for an unknown host.
const OAuthProvider* OAuthProviderForHost(const QString& address);

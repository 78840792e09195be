// MailProviders: the large mail providers whose POP3 servers are published, as data.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A mail provider whose POP3 server is published, so that a user of one of
// its mail domains, or of a domain whose mail it receives (its MX hosts),
// needs to type no server address. Google's and Microsoft's servers are the
// ones the sign-in table (OAuthProviders) knows, so a found server of theirs
// can sign in with the provider.
struct MailProvider
{
    QString name;
    QStringList domains;   // mail addresses @domain are its own
    QStringList mxDomains; // an MX host that is one of these, or ends in "." and one of them
    QString serverAddress; // its POP3 server, as the login window takes it (always TLS)
};

// The providers Postlark knows, as data.
const QList<MailProvider>& MailProviders();

// The provider of a mail domain (lower case, ASCII form); nothing when none.
const MailProvider* MailProviderForDomain(const QString& domain);

// The provider whose MX host this is; nothing when none.
const MailProvider* MailProviderForMxHost(const QString& mxHost);

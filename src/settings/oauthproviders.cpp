/*
 * Finds the sign-in data for a mail server by reducing its address to a bare host name and
 * searching a fixed table, whose entries the returned pointer refers to, so the caller must not
 * delete it.
 */
#include "settings/oauthproviders.h"

#include <QUrl>

const QList<OAuthProvider>& OAuthProviders()
{
    static const QList<OAuthProvider> providers{
        {QStringLiteral("Google"),
         QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
         QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
         QStringLiteral("https://mail.google.com/"),
         QStringLiteral("XOAUTH2"),
         true,
         {QStringLiteral("pop.gmail.com"), QStringLiteral("pop.googlemail.com")}},
        {QStringLiteral("Microsoft"),
         QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
         QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
         QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access"),
         QStringLiteral("XOAUTH2"),
         false,
         {QStringLiteral("outlook.office365.com"), QStringLiteral("pop-mail.outlook.com"),
          QStringLiteral("pop3.live.com")}},
    };
    return providers;
}

const OAuthProvider* OAuthProviderForHost(const QString& address)
{
    const QString text = address.trimmed();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("pop3://") + text);
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return nullptr;
    // Whole names are compared with regard to case, so the table's hosts must be in lower case.
    for (const OAuthProvider& provider : OAuthProviders())
        if (provider.pop3Hosts.contains(host))
            return &provider;
    return nullptr;
}

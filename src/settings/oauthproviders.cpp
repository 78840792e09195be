/*
 * Holds the endpoints, scopes and POP3 host names of the known mail providers, and works out from
 * them which provider a typed address belongs to and which scope to request. The tables are
 * function statics, built on first use and constant afterwards, so the references and pointers
 * handed out stay valid while the program runs.
 */
#include "settings/oauthproviders.h"

#include <QUrl>

const QList<OAuthProvider>& OAuthProviders()
{
    // The named fields must stand in the order OAuthProvider declares them; one left out takes its
    // default there. Host names must be in lower case, because OAuthProviderForHost lowers the
    // typed one before comparing.
    static const QList<OAuthProvider> providers{
        // A refresh token only with access_type=offline, and on a later
        // sign-in only when the consent is asked for again.
        {.name = QStringLiteral("Google"),
         .authorizationUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
         .tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
         .scope = QStringLiteral("https://mail.google.com/"),
         .mechanism = QStringLiteral("XOAUTH2"),
         .needsSecret = true,
         .pop3Hosts = {QStringLiteral("pop.gmail.com"), QStringLiteral("pop.googlemail.com")},
         .offlineParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                               {QStringLiteral("prompt"), QStringLiteral("consent")}},
         .revocationUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/revoke"))},
        // A refresh token with offline_access in the scope; no revocation endpoint.
        {.name = QStringLiteral("Microsoft"),
         .authorizationUrl =
             QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
         .tokenUrl = QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
         .scope = QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All"),
         .mechanism = QStringLiteral("XOAUTH2"),
         .needsSecret = false,
         .pop3Hosts = {QStringLiteral("outlook.office365.com"), QStringLiteral("pop-mail.outlook.com"),
                       QStringLiteral("pop3.live.com")},
         .offlineScope = QStringLiteral("offline_access")},
    };
    return providers;
}

const OAuthProvider& OAuthOtherServer()
{
    // OpenID Connect Core section 11: offline_access in the scope, and the
    // consent asked for, else the server may ignore it.
    static const OAuthProvider other{
        .name = QString(),
        .authorizationUrl = QUrl(),
        .tokenUrl = QUrl(),
        .scope = QString(),
        .mechanism = QStringLiteral("XOAUTH2"),
        .needsSecret = false,
        .pop3Hosts = {},
        .offlineParameters = {{QStringLiteral("prompt"), QStringLiteral("consent")}},
        .offlineScope = QStringLiteral("offline_access"),
        .offlineOnlyWithOpenId = true,
        .basicAuthentication = true,
    };
    return other;
}

const OAuthProvider* OAuthProviderForHost(const QString& address)
{
    const QString text = address.trimmed();
    // Without a scheme, "pop.gmail.com:995" would be parsed with the host name as the scheme. With
    // the prefix, " POP.Gmail.com:995 " gives the host "pop.gmail.com" and so Google.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("pop3://") + text);
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return nullptr;
    // Whole names only: a subdomain of a listed host is not matched.
    for (const OAuthProvider& provider : OAuthProviders())
        if (provider.pop3Hosts.contains(host))
            return &provider;
    return nullptr;
}

QString OAuthScopeFor(const OAuthProvider& provider, const QString& scope, bool* offline)
{
    QStringList words = scope.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // For OAuthOtherServer, "openid  email" becomes "openid email offline_access" with *offline
    // true, while "email" stays as it is with *offline false. Google has no offline word, so its
    // scope is unchanged, yet *offline is true and its parameters go along.
    const bool applies = !provider.offlineOnlyWithOpenId || words.contains(QLatin1String("openid"));
    if (applies && !provider.offlineScope.isEmpty() && !words.contains(provider.offlineScope))
        words.append(provider.offlineScope);
    if (offline)
        *offline = applies;
    return words.join(QLatin1Char(' '));
}

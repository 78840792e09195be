/*
 * Finds a known provider's POP3 server from a mail domain or from the name of an MX host. Both
 * lookups bring the name into one form, then walk the same table from the top and return the first
 * match. A mail domain must match exactly, whereas an MX host may also lie below a listed domain.
 * The result points into the table, so callers do not own it.
 */
#include "lookup/mailproviders.h"

namespace {

// Lists are compared by case, so "Gmail.COM." has to become "gmail.com" first. One final dot is
// cut, the one that ends a fully qualified DNS name.
QString canonicalName(const QString& name)
{
    QString text = name.trimmed().toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool isOrIsUnder(const QString& host, const QString& domain)
{
    // The added dot keeps the match on a label boundary: "mx00.gmx.net" is under "gmx.net", but
    // "notgmx.net" is not.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

} // namespace

const QList<MailProvider>& MailProviders()
{
    // Built at the first call and kept until the program ends, which is what keeps the returned
    // pointers valid. New domains must be written in lower case without a final dot, or no
    // canonical name will equal them. A provider with an empty second list, as AOL Mail has, can
    // be found by its mail domains alone.
    static const QList<MailProvider> providers{
        {QStringLiteral("Gmail"),
         {QStringLiteral("gmail.com"), QStringLiteral("googlemail.com")},
         {QStringLiteral("google.com"), QStringLiteral("googlemail.com")},
         QStringLiteral("pop3s://pop.gmail.com")},
        {QStringLiteral("Outlook.com / Office 365"),
         {QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"), QStringLiteral("live.com"),
          QStringLiteral("msn.com"), QStringLiteral("outlook.de"), QStringLiteral("hotmail.de"),
          QStringLiteral("live.de"), QStringLiteral("hotmail.co.uk"), QStringLiteral("live.co.uk"),
          QStringLiteral("hotmail.fr"), QStringLiteral("live.fr")},
         {QStringLiteral("mail.protection.outlook.com"), QStringLiteral("olc.protection.outlook.com")},
         QStringLiteral("pop3s://outlook.office365.com")},
        {QStringLiteral("Yahoo Mail"),
         {QStringLiteral("yahoo.com"), QStringLiteral("ymail.com"), QStringLiteral("rocketmail.com"),
          QStringLiteral("yahoo.de"), QStringLiteral("yahoo.co.uk"), QStringLiteral("yahoo.fr")},
         {QStringLiteral("am0.yahoodns.net")},
         QStringLiteral("pop3s://pop.mail.yahoo.com")},
        {QStringLiteral("AOL Mail"),
         {QStringLiteral("aol.com"), QStringLiteral("aim.com")},
         {},
         QStringLiteral("pop3s://pop.aol.com")},
        {QStringLiteral("GMX"),
         {QStringLiteral("gmx.de"), QStringLiteral("gmx.net"), QStringLiteral("gmx.at"),
          QStringLiteral("gmx.ch")},
         {QStringLiteral("gmx.net")},
         QStringLiteral("pop3s://pop.gmx.net")},
        {QStringLiteral("WEB.DE"),
         {QStringLiteral("web.de")},
         {QStringLiteral("web.de")},
         QStringLiteral("pop3s://pop3.web.de")},
        {QStringLiteral("Telekom Mail"),
         {QStringLiteral("t-online.de")},
         {QStringLiteral("t-online.de")},
         QStringLiteral("pop3s://securepop.t-online.de")},
        {QStringLiteral("Posteo"),
         {QStringLiteral("posteo.de"), QStringLiteral("posteo.net")},
         {QStringLiteral("posteo.de")},
         QStringLiteral("pop3s://posteo.de")},
        {QStringLiteral("mailbox.org"),
         {QStringLiteral("mailbox.org")},
         {QStringLiteral("mailbox.org")},
         QStringLiteral("pop3s://pop3.mailbox.org")},
        {QStringLiteral("Fastmail"),
         {QStringLiteral("fastmail.com"), QStringLiteral("fastmail.fm")},
         {QStringLiteral("messagingengine.com")},
         QStringLiteral("pop3s://pop.fastmail.com")},
        {QStringLiteral("Zoho Mail"),
         {QStringLiteral("zoho.com"), QStringLiteral("zohomail.com")},
         {QStringLiteral("zoho.com")},
         QStringLiteral("pop3s://pop.zoho.com")},
        {QStringLiteral("Yandex Mail"),
         {QStringLiteral("yandex.com"), QStringLiteral("yandex.ru"), QStringLiteral("ya.ru")},
         {QStringLiteral("yandex.ru"), QStringLiteral("yandex.net")},
         QStringLiteral("pop3s://pop.yandex.com")},
    };
    return providers;
}

const MailProvider* MailProviderForDomain(const QString& domain)
{
    const QString name = canonicalName(domain);
    // A subdomain finds nothing here: "mail.gmx.de" is not in the list, though "gmx.de" is.
    for (const MailProvider& provider : MailProviders())
        if (provider.domains.contains(name))
            return &provider;
    return nullptr;
}

const MailProvider* MailProviderForMxHost(const QString& mxHost)
{
    const QString host = canonicalName(mxHost);
    // A null MX record, which says that a domain takes no mail, names the host "."; canonicalName
    // leaves that empty.
    if (host.isEmpty())
        return nullptr;
    for (const MailProvider& provider : MailProviders())
        for (const QString& domain : provider.mxDomains)
            if (isOrIsUnder(host, domain))
                return &provider;
    return nullptr;
}

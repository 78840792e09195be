/*
 * Searches for a POP3 server in steps, each of which gathers candidates, has them probed by
 * verify() and names the step to follow if none works. start() queues the first step; after that
 * timers, DNS answers, HTTP replies and probes call back in, and m_step with the timeout flags
 * decides what such a call does. verify() keeps the following step in m_next, and probeFinished()
 * either takes a candidate or runs that step. m_deadline bounds the whole run, m_stepTimer the
 * waiting for DNS and for fetches. succeed() and fail() both end in finish(), which stops
 * everything before it emits finished().
 */
#include "lookup/serverlookup.h"

#include "lookup/autoconfigxml.h"
#include "lookup/mailproviders.h"
#include "lookup/pop3probe.h"
#include "pop3/serveraddress.h"

#include <QDnsLookup>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>

namespace {

// Counts for each SRV name by itself, so both names together give at most ten candidates.
constexpr int MaxSrvTargets = 5;
constexpr const char* ReplyIndex = "postlarkFetch";
// The body and the reason for a refusal are dynamic properties of the reply, so they live and go
// with it.
constexpr const char* ReplyBody = "postlarkBody";
constexpr const char* ReplyRefused = "postlarkRefused";

// Brings DNS names into one form for comparing: "Pop.Example.org." becomes "pop.example.org". The
// root name "." becomes empty, which srvCandidates() relies on.
QString hostOfRecord(const QString& name)
{
    QString host = name.trimmed().toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

// Takes one to three items; an empty list would be read out of range, so failureText() puts in a
// stand-by entry first.
QString joinedList(const QStringList& items)
{
    if (items.size() == 1)
        return items.first();
    if (items.size() == 2)
        return ServerLookup::tr("%1 and %2").arg(items.at(0), items.at(1));
    return ServerLookup::tr("%1, %2 and %3").arg(items.at(0), items.at(1), items.at(2));
}

// The body of a fetch so far, what is still unread included (at most one
// byte beyond the bound, so a file too large stays too large).
QByteArray bodyOf(QNetworkReply* reply)
{
    QByteArray body = reply->property(ReplyBody).toByteArray();
    // read() takes the bytes out of the reply, so they are gathered in the property and later
    // calls get the whole body again. Once it holds MaxBytes + 1 bytes nothing more is read.
    if (body.size() <= AutoconfigXml::MaxBytes && reply->bytesAvailable() > 0) {
        body.append(reply->read(AutoconfigXml::MaxBytes + 1 - body.size()));
        reply->setProperty(ReplyBody, body);
    }
    return body;
}

bool offersEncryptedServer(const QByteArray& body, const QString& mailAddress)
{
    const QList<AutoconfigServer> servers = AutoconfigXml::parse(body, mailAddress).pop3Servers();
    return std::any_of(servers.cbegin(), servers.cend(), [](const AutoconfigServer& server) {
        return server.security != AutoconfigServer::Security::Plain;
    });
}

} // namespace

QString ServerLookup::Candidate::address() const
{
    const QString scheme = tls ? QStringLiteral("pop3s://") : QStringLiteral("pop3+stls://");
    const quint16 usual = tls ? 995 : 110;
    return port == usual ? scheme + host : scheme + host + QLatin1Char(':') + QString::number(port);
}

ServerLookup::ServerLookup(QObject* parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Redirects from HTTPS to plain HTTP are not followed.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network->setCookieJar(nullptr);
    m_deadline.setSingleShot(true);
    m_stepTimer.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        note(QStringLiteral("time ran out after %1 ms").arg(m_limits.totalMs));
        fail();
    });
    connect(&m_stepTimer, &QTimer::timeout, this, [this] {
        if (m_step == Step::Autoconfiguration) {
            m_fetchTimedOut = true;
            fetchAnswered();
        } else {
            // The timer also runs on while a provider found by MX is being probed. dnsAnswered()
            // then does nothing, but the flag stays, so the SRV step later goes on at once with
            // the answers it has.
            m_dnsTimedOut = true;
            dnsAnswered();
        }
    });
}

ServerLookup::~ServerLookup()
{
    stopAll();
}

QString ServerLookup::domainOf(const QString& mailAddress)
{
    const QString text = mailAddress.trimmed();
    if (text.count(QLatin1Char('@')) != 1)
        return {};
    const QString local = text.section(QLatin1Char('@'), 0, 0);
    const QString domain = text.section(QLatin1Char('@'), 1);
    if (local.isEmpty() || local.contains(QLatin1Char(' ')) || !domain.contains(QLatin1Char('.')))
        return {};
    const QString ace = QString::fromLatin1(QUrl::toAce(domain)).toLower();
    return IsPlainHostName(ace) ? ace : QString();
}

bool ServerLookup::setCaFile(const QString& pemFile)
{
    // Replaces the earlier authorities even when nothing can be read. FixedString keeps special
    // characters in the path from being taken as a pattern.
    m_authorities =
        QSslCertificate::fromPath(pemFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    return !m_authorities.isEmpty();
}

QString ServerLookup::sourceText(Source source)
{
    switch (source) {
    case Source::ProviderList:
        return tr("(by the provider list)");
    case Source::Dns:
        return tr("(by DNS)");
    case Source::Autoconfiguration:
        return tr("(by autoconfiguration)");
    case Source::Names:
        return tr("(by trying pop/mail names)");
    case Source::None:
        break;
    }
    return {};
}

QString ServerLookup::foundText() const
{
    return tr("Found: %1 %2").arg(m_address, sourceText(m_source));
}

QString ServerLookup::failureText() const
{
    // m_domain is empty when domainOf() refused the address, so no step was tried.
    if (m_domain.isEmpty())
        return tr("%1 is no mail address; please type the server address").arg(m_mailAddress);
    QString text;
    if (m_dnsSaysNone) {
        text = tr("No POP3 server found for %1: its DNS says it offers none; please type the server address")
                   .arg(m_domain);
    } else {
        QStringList tried;
        if (m_triedDns)
            tried.append(tr("DNS"));
        if (m_triedAutoconfiguration)
            tried.append(tr("autoconfiguration"));
        if (m_triedNames)
            tried.append(tr("pop/mail names"));
        // No later step began: the run was cancelled or timed out while the provider list's server
        // was still being probed.
        if (tried.isEmpty())
            tried.append(tr("the provider list"));
        text = tr("No POP3 server found for %1: %2 tried; please type the server address")
                   .arg(m_domain, joinedList(tried));
    }
    // Each further sentence ends the one before.
    if (!m_untrusted.isEmpty())
        text += QStringLiteral(". ") +
                tr("Refused, as its certificate does not check against the system's authorities: %1.")
                    .arg(m_untrusted.join(QStringLiteral(", ")));
    // The sentence about certificates brings its own full stop, so only a space is needed after
    // it; the opening text has none yet.
    if (!m_plainOnly.isEmpty())
        text += (m_untrusted.isEmpty() ? QStringLiteral(". ") : QStringLiteral(" ")) +
                tr("Offered only without encryption: %1; type it as the server address to use it anyway.")
                    .arg(m_plainOnly.join(QStringLiteral(", ")));
    return text;
}

// Clears what the last run left, but keeps the limits and authorities, which belong to the object.
// It releases no probes or replies, so stopAll() has to come first.
void ServerLookup::reset()
{
    m_cancelled = false;
    m_address.clear();
    m_source = Source::None;
    m_log.clear();
    m_step = Step::Idle;
    m_triedDns = m_triedAutoconfiguration = m_triedNames = m_dnsSaysNone = false;
    m_untrusted.clear();
    m_plainOnly.clear();
    m_dnsTimedOut = m_mxTaken = m_fetchTimedOut = false;
    m_fetched.clear();
    m_candidates.clear();
    m_candidateSource = Source::None;
    m_next = nullptr;
}

void ServerLookup::note(const QString& line)
{
    m_log.append(line);
}

void ServerLookup::announce(const QString& what)
{
    emit progress(tr("Looking up %1: %2...").arg(m_domain, what));
}

int ServerLookup::remainingMs() const
{
    return std::max(0, m_limits.totalMs - static_cast<int>(m_clock.elapsed()));
}

int ServerLookup::stepBudgetMs() const
{
    // Never 0, as a transfer timeout of 0 would switch the timeout off in Qt. With the default
    // limits a step gets 3000 ms at first, 1500 ms when 8500 ms have passed, and 1 ms at the very
    // end.
    return std::max(1, std::min(m_limits.stepMs, remainingMs()));
}

void ServerLookup::start(const QString& mailAddress)
{
    // A run still going ends here silently: its finished() is not emitted, only that of the new
    // run.
    stopAll();
    reset();
    m_running = true;
    m_mailAddress = mailAddress.trimmed();
    m_domain = domainOf(m_mailAddress);
    m_clock.start();
    m_deadline.start(m_limits.totalMs);
    // The first step runs from the event loop, so start() never reports.
    m_step = Step::ProviderByDomain;
    // If cancel() came before the event loop got here, the step is Idle again and nothing may
    // start.
    QTimer::singleShot(0, this, [this] {
        if (m_step != Step::ProviderByDomain || !m_running)
            return;
        if (m_domain.isEmpty()) {
            note(QStringLiteral("%1 is no mail address").arg(m_mailAddress));
            return fail();
        }
        announce(tr("provider list"));
        const MailProvider* provider = MailProviderForDomain(m_domain);
        if (!provider) {
            note(QStringLiteral("provider list: %1 is not in it").arg(m_domain));
            return startDns();
        }
        const ServerAddress server = ServerAddress::parse(provider->serverAddress);
        note(QStringLiteral("provider list: %1 is %2's, %3")
                 .arg(m_domain, provider->name, provider->serverAddress));
        // The listed server is probed like any other candidate; if it does not work, the search
        // goes on with DNS.
        verify({{server.host(), server.port().toUShort(), server.tls()}}, Source::ProviderList,
               [this] { startDns(); });
    });
}

void ServerLookup::cancel()
{
    if (!m_running)
        return;
    // Set before fail(), as finished() is emitted inside it and its receiver may ask cancelled().
    m_cancelled = true;
    note(QStringLiteral("cancelled"));
    fail();
}

void ServerLookup::startDns()
{
    m_step = Step::Dns;
    m_triedDns = true;
    announce(tr("DNS"));
    const auto query = [this](QDnsLookup::Type type, const QString& name) {
        auto* lookup = new QDnsLookup(type, name, this);
        connect(lookup, &QDnsLookup::finished, this, &ServerLookup::dnsAnswered);
        lookup->lookup();
        return lookup;
    };
    // All three queries go out together to save time, although MX is judged first. SRV answers
    // that come early wait in their lookup objects, and one step timer covers all three.
    m_mx = query(QDnsLookup::MX, m_domain);
    m_srvTls = query(QDnsLookup::SRV, QStringLiteral("_pop3s._tcp.") + m_domain);
    m_srvStls = query(QDnsLookup::SRV, QStringLiteral("_pop3._tcp.") + m_domain);
    m_stepTimer.start(stepBudgetMs());
}

void ServerLookup::dnsAnswered()
{
    // Called for each DNS answer, by the step timer and by takeMx(). An SRV answer that comes
    // before the MX answer matches neither condition and is picked up later.
    if (m_step == Step::Dns && !m_mxTaken && (m_mx->isFinished() || m_dnsTimedOut)) {
        m_mxTaken = true;
        takeMx();
        // takeMx() may have called back into this method and gone through the SRV step already, so
        // nothing may follow it.
        return;
    }
    if (m_step == Step::Srv && ((m_srvTls->isFinished() && m_srvStls->isFinished()) || m_dnsTimedOut)) {
        m_stepTimer.stop();
        takeSrv();
    }
}

void ServerLookup::takeMx()
{
    // Calls dnsAnswered() by hand, because both SRV answers may be in already and no signal would
    // come for them any more. Also serves as the step after a failed probe of the provider.
    const auto toSrv = [this] {
        m_step = Step::Srv;
        dnsAnswered();
    };
    if (!m_mx->isFinished()) {
        note(QStringLiteral("DNS: MX %1: no answer in time").arg(m_domain));
        return toSrv();
    }
    if (m_mx->error() != QDnsLookup::NoError) {
        note(QStringLiteral("DNS: MX %1: %2").arg(m_domain, m_mx->errorString()));
        return toSrv();
    }
    // The first host that belongs to a known provider decides. If that provider's server does not
    // work, the remaining MX hosts are not looked at and SRV follows.
    for (const QDnsMailExchangeRecord& record : m_mx->mailExchangeRecords()) {
        const QString host = hostOfRecord(record.exchange());
        if (const MailProvider* provider = MailProviderForMxHost(host)) {
            note(QStringLiteral("DNS: MX %1: %2, %3's, %4")
                     .arg(m_domain, host, provider->name, provider->serverAddress));
            const ServerAddress server = ServerAddress::parse(provider->serverAddress);
            // Set before probing, so that SRV answers coming in meanwhile do not start the SRV
            // step.
            m_step = Step::ProviderByMx;
            verify({{server.host(), server.port().toUShort(), server.tls()}}, Source::ProviderList, toSrv);
            return;
        }
        note(QStringLiteral("DNS: MX %1: %2").arg(m_domain, host));
    }
    toSrv();
}

// Sets noService only when the domain expressly denies the service. A timeout, an error or an
// empty answer also gives no candidates but leaves it false, so that the later steps are still
// tried.
QList<ServerLookup::Candidate> ServerLookup::srvCandidates(QDnsLookup* lookup, bool tls, bool& noService)
{
    noService = false;
    const QString name = lookup->name();
    if (!lookup->isFinished()) {
        note(QStringLiteral("DNS: SRV %1: no answer in time").arg(name));
        return {};
    }
    if (lookup->error() != QDnsLookup::NoError) {
        note(QStringLiteral("DNS: SRV %1: %2").arg(name, lookup->errorString()));
        return {};
    }
    const QList<QDnsServiceRecord> records = lookup->serviceRecords();
    if (records.isEmpty()) {
        note(QStringLiteral("DNS: SRV %1: none").arg(name));
        return {};
    }
    // Only a lone record with the target "." is a denial; next to other records it is skipped
    // below as no host name.
    if (records.size() == 1 && hostOfRecord(records.first().target()).isEmpty()) {
        noService = true;
        note(QStringLiteral("DNS: SRV %1: \".\", no such service").arg(name));
        return {};
    }
    // QDnsLookup has put the records in the order of their priority, and
    // among equal priorities in a random order weighted by their weight.
    QList<Candidate> candidates;
    for (const QDnsServiceRecord& record : records) {
        const QString host = hostOfRecord(record.target());
        note(QStringLiteral("DNS: SRV %1: %2:%3 (priority %4, weight %5)")
                 .arg(name, host)
                 .arg(record.port())
                 .arg(record.priority())
                 .arg(record.weight()));
        // Skips instead of leaving the loop, so the log still shows each record: of seven good
        // ones, five become candidates and seven are noted.
        if (!IsPlainHostName(host) || record.port() == 0 || candidates.size() == MaxSrvTargets)
            continue;
        candidates.append({host, record.port(), tls});
    }
    return candidates;
}

void ServerLookup::takeSrv()
{
    bool tlsNone = false;
    bool stlsNone = false;
    // TLS targets stand before STLS ones, and verify() takes the first that works, so priorities
    // count only within one of the two names.
    const QList<Candidate> candidates =
        srvCandidates(m_srvTls, true, tlsNone) + srvCandidates(m_srvStls, false, stlsNone);
    // Both names must deny the service to end the search; with one denial the other name's
    // candidates or the later steps still count.
    if (tlsNone && stlsNone) {
        m_dnsSaysNone = true;
        return fail();
    }
    if (candidates.isEmpty())
        return startAutoconfiguration();
    verify(candidates, Source::Dns, [this] { startAutoconfiguration(); });
}

void ServerLookup::startAutoconfiguration()
{
    m_step = Step::Autoconfiguration;
    m_triedAutoconfiguration = true;
    announce(tr("autoconfiguration"));
    QUrl first(QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml").arg(m_domain));
    first.setQuery(QStringLiteral("emailaddress=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(m_mailAddress)),
                   QUrl::TolerantMode);
    const QUrl second(QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(m_domain));

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!m_authorities.isEmpty())
        tls.addCaCertificates(m_authorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    int index = 0;
    for (const QUrl& url : {first, second}) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setMaximumRedirectsAllowed(3);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(stepBudgetMs());
        QNetworkReply* reply = m_network->get(request);
        reply->setProperty(ReplyIndex, index++);
        // One byte more than allowed, so that a file too large can be told from one that just
        // fits.
        reply->setReadBufferSize(AutoconfigXml::MaxBytes + 1);
        // abort() makes the reply finish, which leads to fetchAnswered(), so the reason has to be
        // stored before it. Only the first reason is kept.
        const auto refuse = [reply](const QString& why) {
            if (reply->property(ReplyRefused).toString().isEmpty())
                reply->setProperty(ReplyRefused, why);
            reply->abort();
        };
        // Refuses by the announced length before the body is loaded. Without that header the value
        // is 0 and passes; the bytes are then counted as they arrive.
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuse] {
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > AutoconfigXml::MaxBytes)
                refuse(QStringLiteral("larger than %1 bytes").arg(AutoconfigXml::MaxBytes));
        });
        connect(reply, &QNetworkReply::readyRead, this, [reply, refuse] {
            if (bodyOf(reply).size() > AutoconfigXml::MaxBytes)
                refuse(QStringLiteral("larger than %1 bytes").arg(AutoconfigXml::MaxBytes));
        });
        connect(reply, &QNetworkReply::finished, this, &ServerLookup::fetchAnswered);
        m_fetches.append(reply);
        note(QStringLiteral("autoconfiguration: fetching %1").arg(url.toString()));
    }
    m_stepTimer.start(stepBudgetMs());
}

void ServerLookup::fetchAnswered()
{
    if (m_step != Step::Autoconfiguration)
        return;
    const bool allDone = std::all_of(m_fetches.cbegin(), m_fetches.cend(),
                                     [](const QNetworkReply* reply) { return reply->isFinished(); });
    // The file at autoconfig.<domain> comes first: once it names a server
    // that may be taken, the other one is not waited for.
    QNetworkReply* first = m_fetches.value(0);
    // The first file ends the waiting only if it came whole, was not refused and names an
    // encrypted server. Otherwise the second file or the step timer is waited for.
    const bool firstTells = first && first->isFinished() && first->error() == QNetworkReply::NoError &&
                            first->property(ReplyRefused).toString().isEmpty() &&
                            offersEncryptedServer(bodyOf(first), m_mailAddress);
    if (allDone || m_fetchTimedOut || firstTells) {
        m_stepTimer.stop();
        takeAutoconfiguration();
    }
}

void ServerLookup::takeAutoconfiguration()
{
    QList<Candidate> candidates;
    // Both files may name the same server; it is probed once, at the place where it first came up.
    const auto add = [&candidates](const Candidate& candidate) {
        for (const Candidate& known : candidates)
            if (known.address() == candidate.address())
                return;
        candidates.append(candidate);
    };
    for (QNetworkReply* reply : std::as_const(m_fetches)) {
        const QString url = reply->request().url().toString();
        const QString refused = reply->property(ReplyRefused).toString();
        if (!reply->isFinished()) {
            note(QStringLiteral("autoconfiguration: %1: no answer in time").arg(url));
            continue;
        }
        // Asked before error(), as a refused reply was aborted and carries an error as well, which
        // would hide the real reason in the log.
        if (!refused.isEmpty()) {
            note(QStringLiteral("autoconfiguration: %1: refused, %2").arg(url, refused));
            continue;
        }
        if (reply->error() != QNetworkReply::NoError) {
            note(QStringLiteral("autoconfiguration: %1: %2").arg(url, reply->errorString()));
            continue;
        }
        // reply->url() is the address after redirects, while the log shows the one first asked
        // for.
        if (reply->url().scheme() != QLatin1String("https")) {
            note(QStringLiteral("autoconfiguration: %1: not over HTTPS").arg(url));
            continue;
        }
        const AutoconfigXml xml = AutoconfigXml::parse(bodyOf(reply), m_mailAddress);
        if (!xml.isValid()) {
            note(QStringLiteral("autoconfiguration: %1: refused, %2").arg(url, xml.errorString()));
            continue;
        }
        if (xml.pop3Servers().isEmpty())
            note(QStringLiteral("autoconfiguration: %1: no POP3 server").arg(url));
        for (const AutoconfigServer& server : xml.pop3Servers()) {
            // A plain server never becomes a candidate; it is only remembered for failureText(),
            // where the user can read its address.
            if (server.security == AutoconfigServer::Security::Plain) {
                const QString plain = server.port == 110
                                          ? QStringLiteral("pop3://") + server.host
                                          : QStringLiteral("pop3://%1:%2").arg(server.host).arg(server.port);
                note(QStringLiteral("autoconfiguration: %1: %2, without encryption: not taken")
                         .arg(url, plain));
                if (!m_plainOnly.contains(plain))
                    m_plainOnly.append(plain);
                continue;
            }
            const Candidate candidate{server.host, server.port,
                                      server.security == AutoconfigServer::Security::Tls};
            note(QStringLiteral("autoconfiguration: %1: %2").arg(url, candidate.address()));
            add(candidate);
        }
    }
    for (QNetworkReply* reply : std::as_const(m_fetches)) {
        // abort() emits finished(), and the step is still Autoconfiguration, so a connected reply
        // would lead back into this method.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_fetches.clear();
    if (candidates.isEmpty())
        return startNames();
    verify(candidates, Source::Autoconfiguration, [this] { startNames(); });
}

void ServerLookup::startNames()
{
    m_step = Step::Names;
    m_triedNames = true;
    announce(tr("pop/mail names"));
    const QString pop = QStringLiteral("pop.") + m_domain;
    const QString mail = QStringLiteral("mail.") + m_domain;
    // All four are probed at once, but their order is the order of preference: 995 on both names
    // comes before 110. This is the last step, so fail() follows.
    verify({{pop, 995, true}, {mail, 995, true}, {pop, 110, false}, {mail, 110, false}}, Source::Names,
           [this] { fail(); });
}

// The list must not be empty: with no probe nothing calls probeFinished(), and next would not run.
// Callers with a list that may be empty check it first.
void ServerLookup::verify(const QList<Candidate>& candidates, Source source, std::function<void()> next)
{
    for (Pop3Probe* probe : std::as_const(m_probes))
        probe->deleteLater();
    m_probes.clear();
    m_candidates = candidates;
    m_candidateSource = source;
    m_next = std::move(next);
    const int budget = stepBudgetMs();
    // Each probe has the same index as its candidate, which probeFinished() relies on. All are
    // created before the first one starts, so it never judges a list that is still incomplete.
    for (const Candidate& candidate : candidates) {
        auto* probe = new Pop3Probe(candidate.host, candidate.port, candidate.tls, this);
        probe->setExtraAuthorities(m_authorities);
        m_probes.append(probe);
    }
    for (Pop3Probe* probe : std::as_const(m_probes)) {
        connect(probe, &Pop3Probe::finished, this, &ServerLookup::probeFinished);
        probe->start(budget);
    }
}

void ServerLookup::probeFinished()
{
    // Walks in order of preference and stops at the first probe still running. If the first
    // failed, the second runs and the third works, it waits; once the second fails too, the third
    // is taken.
    for (qsizetype i = 0; i < m_probes.size(); ++i) {
        const Pop3Probe* probe = m_probes.at(i);
        switch (probe->outcome()) {
        case Pop3Probe::Outcome::Running:
            return; // a server we would rather take may still answer
        case Pop3Probe::Outcome::Works:
            return succeed(m_candidates.at(i), m_candidateSource);
        case Pop3Probe::Outcome::Untrusted:
        case Pop3Probe::Outcome::Failed:
            break;
        }
    }
    // Reached only when no probe works, so the log gets these failures only for a round without a
    // winner.
    for (qsizetype i = 0; i < m_probes.size(); ++i) {
        const Pop3Probe* probe = m_probes.at(i);
        const QString address = m_candidates.at(i).address();
        note(QStringLiteral("trying %1: %2").arg(address, probe->detail()));
        if (probe->outcome() == Pop3Probe::Outcome::Untrusted && !m_untrusted.contains(address))
            m_untrusted.append(address);
    }
    // Deleted later, not now, because this runs inside the finished() signal of one of them.
    for (Pop3Probe* probe : std::as_const(m_probes))
        probe->deleteLater();
    m_probes.clear();
    // Moved out before the call: next may reach verify(), which assigns m_next and would otherwise
    // replace the function while it runs.
    const std::function<void()> next = std::move(m_next);
    m_next = nullptr;
    if (next)
        next();
}

void ServerLookup::succeed(const Candidate& candidate, Source source)
{
    m_address = candidate.address();
    m_source = source;
    note(QStringLiteral("trying %1: works").arg(m_address));
    finish();
}

// Serves for the deadline, for cancel() and for a search that came to its end; log() and
// cancelled() tell them apart. With Source::None found() is false.
void ServerLookup::fail()
{
    m_address.clear();
    m_source = Source::None;
    finish();
}

// The signal comes last, when nothing runs any more, so its receiver may call start() again at
// once.
void ServerLookup::finish()
{
    stopAll();
    m_running = false;
    m_step = Step::Idle;
    emit finished();
}

// Each object is disconnected before its abort(), so that no late signal moves the lookup on, and
// deleted later, as the call may come from its own signal. The lists are emptied and the pointers
// set to null, so a second call finds nothing to do.
void ServerLookup::stopAll()
{
    m_deadline.stop();
    m_stepTimer.stop();
    for (Pop3Probe* probe : std::as_const(m_probes)) {
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
    m_probes.clear();
    for (QDnsLookup** lookup : {&m_mx, &m_srvTls, &m_srvStls}) {
        if (!*lookup)
            continue;
        (*lookup)->disconnect(this);
        (*lookup)->abort();
        (*lookup)->deleteLater();
        *lookup = nullptr;
    }
    for (QNetworkReply* reply : std::as_const(m_fetches)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_fetches.clear();
    m_next = nullptr;
}

// ServerLookup: finds the POP3 server of a mail address, always preferring encryption.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QDnsLookup;
class QNetworkAccessManager;
class QNetworkReply;
class Pop3Probe;

// How long the lookup may take; tests make them short.
struct ServerLookupLimits
{
    int stepMs = 3000;   // the DNS answers, one round of HTTPS fetches, one round of probes
    int totalMs = 10000; // everything together
};

// Finds the POP3 server of a mail address, trying in this order and stopping
// at the first server that works:
//  1. the provider list (MailProviders), by the address's domain and then by
//     the domain's MX hosts;
//  2. the SRV records of RFC 6186: _pop3s._tcp.<domain> (TLS) before
//     _pop3._tcp.<domain> (STLS required), in the order of their priority and
//     weight; a target of "." means the domain offers no such service, and
//     when it says so for both, nothing else is tried;
//  3. the domain's client configuration file over HTTPS, at
//     autoconfig.<domain>/mail/config-v1.1.xml?emailaddress=... and at
//     <domain>/.well-known/autoconfig/mail/config-v1.1.xml; its POP3 entries
//     with SSL or STARTTLS (a plain entry is never taken);
//  4. pop.<domain> and mail.<domain> on port 995 (TLS), then on 110 (STLS).
// A server "works" when Pop3Probe reaches it with TLS and its certificate
// checks against the system's authorities, so a found server is one the
// password may be sent to. Nothing here waits: the lookup runs on the event
// loop and says when it is done with finished(); it never takes longer than
// ServerLookupLimits::totalMs.
class ServerLookup : public QObject
{
    Q_OBJECT
public:
    enum class Source
    {
        None,
        ProviderList,
        Dns,
        Autoconfiguration,
        Names
    };

    explicit ServerLookup(QObject* parent = nullptr);
    ~ServerLookup() override;

    // The domain of a mail address (local@domain, lower case, in its ASCII
    // form); empty when text is no mail address.
    static QString domainOf(const QString& mailAddress);

    void setLimits(const ServerLookupLimits& limits) { m_limits = limits; }
    // Authorities trusted besides the system's (a PEM file), for the HTTPS
    // fetches and for the servers found; false when none can be read.
    bool setCaFile(const QString& pemFile);

    // Starts a lookup for mailAddress; a running one is cancelled first.
    void start(const QString& mailAddress);
    // Ends a running lookup at once; finished() follows, with cancelled().
    void cancel();
    bool isRunning() const { return m_running; }

    // After finished():
    bool found() const { return m_source != Source::None; }
    bool cancelled() const { return m_cancelled; }
    // The server as the login window takes it ("pop3s://pop.example.org").
    QString address() const { return m_address; }
    Source source() const { return m_source; }
    QString domain() const { return m_domain; }
    // "Found: pop3s://pop.example.org (by DNS)".
    QString foundText() const;
    // What was tried, for the user, when nothing was found.
    QString failureText() const;
    // Every step and its answer, one line each, for postlark-pop3 --find.
    QStringList log() const { return m_log; }

    // "(by DNS)" and the like.
    static QString sourceText(Source source);

signals:
    // What the lookup tries now, for the window ("Looking up example.org: DNS...").
    void progress(const QString& text);
    void finished();

private:
    struct Candidate
    {
        QString host;
        quint16 port = 0;
        bool tls = true;
        QString address() const;
    };
    enum class Step
    {
        Idle,
        ProviderByDomain,
        Dns,
        ProviderByMx,
        Srv,
        Autoconfiguration,
        Names
    };

    void reset();
    void note(const QString& line);
    void announce(const QString& what);
    int remainingMs() const;
    int stepBudgetMs() const;

    void startDns();
    void dnsAnswered();
    void takeMx();
    void takeSrv();
    QList<Candidate> srvCandidates(QDnsLookup* lookup, bool tls, bool& noService);
    void startAutoconfiguration();
    void fetchAnswered();
    void takeAutoconfiguration();
    void startNames();

    // Probes the candidates at once and takes the first in their order that
    // works; otherwise runs next.
    void verify(const QList<Candidate>& candidates, Source source, std::function<void()> next);
    void probeFinished();
    void succeed(const Candidate& candidate, Source source);
    void fail();
    void finish();
    void stopAll();

    ServerLookupLimits m_limits;
    QList<QSslCertificate> m_authorities;
    QNetworkAccessManager* m_network = nullptr;

    bool m_running = false;
    bool m_cancelled = false;
    QString m_mailAddress;
    QString m_domain;
    QString m_address;
    Source m_source = Source::None;
    QStringList m_log;
    Step m_step = Step::Idle;
    QElapsedTimer m_clock;
    QTimer m_deadline;
    QTimer m_stepTimer;

    bool m_triedDns = false;
    bool m_triedAutoconfiguration = false;
    bool m_triedNames = false;
    bool m_dnsSaysNone = false;
    QStringList m_untrusted; // found servers refused for their certificate
    QStringList m_plainOnly; // servers offered only without encryption

    QDnsLookup* m_mx = nullptr;
    QDnsLookup* m_srvTls = nullptr;
    QDnsLookup* m_srvStls = nullptr;
    bool m_dnsTimedOut = false;
    bool m_mxTaken = false;

    QList<QNetworkReply*> m_fetches;
    QList<QByteArray> m_fetched;
    bool m_fetchTimedOut = false;

    QList<Candidate> m_candidates;
    QList<Pop3Probe*> m_probes;
    Source m_candidateSource = Source::None;
    std::function<void()> m_next;
};

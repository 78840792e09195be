// ConnectionSecurity: what is known of the watched server, the questions about
// certificates and logins in the clear, and the reports of a connection
// stopped for its security.
#include "app/connectionsecurity.h"

#include "app/checkreport.h"
#include "app/passoptions.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "pop3/serveraddress.h"
#include "settings/servertrust.h"
#include "watch/mailboxwatch.h"
#include "watch/securitytexts.h"

#include <QCoreApplication>

ConnectionSecurity::ConnectionSecurity(MailboxWatch& watch, ServerTrust& trust, IDialogs& dialogs,
                                       const PassOptions& options)
    : m_watch(watch), m_trust(trust), m_dialogs(dialogs), m_options(options)
{
}

// Overwrites both security fields of the account. The TLS requirement is read even for a looked-up
// server, so only the pin is withheld there.
void ConnectionSecurity::fill(MailboxAccount& account, bool addressFound) const
{
    account.pinnedSha256 = addressFound ? QByteArray() : m_trust.PinnedSha256(account.address);
    account.tlsRequired = m_trust.TlsRequired(account.address);
}

// Works on a local copy of the watch's account and hands back just the two security values, so the
// rest of the account stays as it is. Without an address there is nothing to look up.
void ConnectionSecurity::refresh(bool addressFound)
{
    MailboxAccount account = m_watch.account();
    if (account.address.isEmpty())
        return;
    fill(account, addressFound);
    m_watch.setServerSecurity(account.pinnedSha256, account.tlsRequired);
}

// Earlier consent, from the store or from this run, is enough even when mayAsk is false. A refusal
// is not remembered, so the next call that may ask puts the question again.
bool ConnectionSecurity::clearTextConsent(bool mayAsk)
{
    const QString address = m_watch.account().address;
    const QString server = ServerAddress::keyOf(address);
    if (m_trust.ClearTextAllowed(address) || m_clearTextThisRun.contains(server))
        return true;
    // Nobody to ask during a periodic check: the tooltip tells.
    if (!mayAsk || !m_dialogs.ConfirmRisk(SecurityTexts::ClearTextQuestion()))
        return false;
    // Remembered for the run first, because the result of the store's call is not looked at: the
    // consent holds for this run either way.
    m_clearTextThisRun.insert(server);
    m_trust.AllowClearText(address);
    return true;
}

// Forgetting the notice lets the same kind of stop be announced again after a good check. The TLS
// mark is set only where the store does not require TLS yet, so later logins do not set it again.
void ConnectionSecurity::noteReached()
{
    m_noticeShown.clear();
    const QString address = m_watch.account().address;
    if (m_watch.lastLoginSupersededPin())
        m_trust.ForgetCertificate(address);
    if (m_watch.lastLoginEncrypted() && !m_trust.TlsRequired(address))
        m_trust.MarkTlsReached(address);
}

// Only offerTrust can make this return true. Every other path returns false, which tells the
// caller not to try the connection again, whether or not something was told.
bool ConnectionSecurity::tellStop(const QString& address, const QString& foundAddress, const Tell& tell)
{
    const TPop3Client& pop = m_watch.client();
    const SecurityStop stop = pop.LastSecurityStop();
    const TlsFailure failure = pop.LastTlsFailure();
    // The user's own answer needs no report.
    if (stop == SecurityStop::None || stop == SecurityStop::ClearTextDeclined)
        return false;
    // These three failures concern the certificate itself, so they go to the trust question
    // instead of a plain report. Other TLS failures fall through to the text below.
    if (stop == SecurityStop::TlsFailed &&
        (failure == TlsFailure::CertificateRefused || failure == TlsFailure::CertificateChanged ||
         failure == TlsFailure::WeakKey)) {
        // A found server's certificate is never offered for trust.
        if (!foundAddress.isEmpty()) {
            tellFoundServerRefused(foundAddress);
            return false;
        }
        return offerTrust(address, tell);
    }
    const QString text = SecurityTexts::StopMessage(stop, failure, address);
    if (!text.isEmpty())
        tell(text);
    return false;
}

void ConnectionSecurity::tellFoundServerRefused(const QString& foundAddress)
{
    const TPop3Client& pop = m_watch.client();
    if (!pop.HasPeerCertificate() || (pop.CertificateErrors().isEmpty() && !pop.CertificateChanged()))
        return;
    m_dialogs.Message(QCoreApplication::translate(
                          "TStart", "The certificate of %1, the server found for your mail address, does not "
                                    "check against the system's authorities, so Postlark did not log in. A "
                                    "server that was looked up is never offered for trust; type its address "
                                    "to be asked.")
                          .arg(foundAddress));
}

// Returns true only after the user agreed and the store saved the certificate. A missing
// certificate, a weak key, a refusal or a failed save each end in false.
bool ConnectionSecurity::offerTrust(const QString& address, const Tell& tell)
{
    const TPop3Client& pop = m_watch.client();
    if (!pop.HasPeerCertificate())
        return false;
    const QSslCertificate certificate = pop.PeerCertificate();
    if (certificate.isNull())
        return false;
    // The key is tested here as well as the reported failure, since a certificate refused for
    // another reason may also have a weak key. Such a certificate is reported and never reaches
    // the question.
    if (pop.LastTlsFailure() == TlsFailure::WeakKey || TlsFailures::isWeakKey(certificate)) {
        tell(SecurityTexts::WeakKeyMessage(address, certificate));
        return false;
    }
    const QString host = ServerAddress::parse(address).host();
    // With a changed certificate the question is given the earlier pin beside the new certificate;
    // otherwise it is given the certificate's errors and the bare host name.
    const QString question =
        pop.CertificateChanged()
            ? SecurityTexts::ChangedQuestion(address, pop.PinnedSha256(), certificate)
            : SecurityTexts::TrustQuestion(address, certificate, pop.CertificateErrors(), host);
    if (!m_dialogs.ConfirmRisk(question))
        return false;
    QString error;
    // The pin is the SHA-256 of the certificate the user was just asked about. If saving fails,
    // the user is told why and no retry follows, as the store would not know the pin.
    if (!m_trust.TrustCertificate(address, TWSocket::Sha256Of(certificate), &error)) {
        tell(QCoreApplication::translate("TStart", "The choice could not be saved : ") + error);
        return false;
    }
    return true;
}

// Only the last hint is compared, so stops A, A, B, A give three notices: A, B and A again.
void ConnectionSecurity::noticeStop(const QString& hint)
{
    // One notice per kind of stop, not one per tick; a good check resets it.
    if (!m_lastCheckStopped || hint == m_noticeShown || !m_options.user().notify || !m_notifier ||
        !m_notifier->IsAvailable())
        return;
    // Set only once a notice is really going out. A stop passed over because notices were off or
    // unavailable can still be announced at a later check.
    m_noticeShown = hint;
    const TPop3Client& pop = m_watch.client();
    QString body = SecurityTexts::StopMessage(pop.LastSecurityStop(), pop.LastTlsFailure(), pop.Host());
    // Some stops have no message of their own. The body is then built from the hint, cut to the
    // box length, and a line that sends the user to a manual check.
    if (body.isEmpty())
        body = CheckReport::FailedBox(hint) + QLatin1Char('\n') +
               QCoreApplication::translate(
                   "TStart", "Choose \"Check Now\" in the tray menu to see the server's certificate.");
    m_notifier->Show({QStringLiteral("Postlark"), body, {}});
}

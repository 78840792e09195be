// TStart: the connection's security: what is known of each server, the
// questions about certificates and logins in the clear, and the reports of a
// connection stopped for its security.
#include "app/start.h"

#include "app/checkreport.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/wsocket.h"
#include "pop3/pop3client.h"
#include "pop3/serveraddress.h"
#include "settings/form1.h"
#include "settings/servertrust.h"
#include "watch/mailboxwatch.h"
#include "watch/securitytexts.h"

#include <QCheckBox>

void TStart::fillServerSecurity(MailboxAccount& account) const
{
    if (!m_settings)
        return;
    const ServerTrust& trust = m_settings->serverTrust();
    // A found server is taken only with a certificate the system's
    // authorities confirm: no certificate chosen earlier stands in for that.
    account.pinnedSha256 = addressWasFound() ? QByteArray() : trust.PinnedSha256(account.address);
    account.tlsRequired = trust.TlsRequired(account.address);
}

void TStart::refreshServerSecurity()
{
    MailboxAccount account = m_watch->account();
    if (account.address.isEmpty() || !m_settings)
        return;
    fillServerSecurity(account);
    m_watch->setServerSecurity(account.pinnedSha256, account.tlsRequired);
}

bool TStart::clearTextConsent()
{
    if (!m_settings)
        return true;
    ServerTrust& trust = m_settings->serverTrust();
    const QString address = m_watch->account().address;
    // The answer holds for the run even where the store cannot keep it.
    const QString server = ServerAddress::keyOf(address);
    if (trust.ClearTextAllowed(address) || m_clearTextThisRun.contains(server))
        return true;
    // Nobody to ask during a periodic check: the tooltip tells.
    if (m_quietReports || !m_dialogs.ConfirmRisk(SecurityTexts::ClearTextQuestion()))
        return false;
    m_clearTextThisRun.insert(server);
    trust.AllowClearText(address);
    return true;
}

void TStart::noteServerSecurity()
{
    m_securityNoticeShown.clear();
    if (!m_settings)
        return;
    ServerTrust& trust = m_settings->serverTrust();
    const QString address = m_watch->account().address;
    if (m_watch->lastLoginSupersededPin())
        trust.ForgetCertificate(address);
    if (m_watch->lastLoginEncrypted() && !trust.TlsRequired(address))
        trust.MarkTlsReached(address);
}

bool TStart::tellSecurityStop(const QString& address, const std::function<void(const QString&)>& tell)
{
    const TPop3Client& pop = m_watch->client();
    const SecurityStop stop = pop.LastSecurityStop();
    const TlsFailure failure = pop.LastTlsFailure();
    // The user's own answer needs no report.
    if (stop == SecurityStop::None || stop == SecurityStop::ClearTextDeclined)
        return false;
    if (stop == SecurityStop::TlsFailed &&
        (failure == TlsFailure::CertificateRefused || failure == TlsFailure::CertificateChanged ||
         failure == TlsFailure::WeakKey)) {
        // A found server's certificate is never offered for trust.
        if (addressWasFound()) {
            tellFoundServerRefused();
            return false;
        }
        return offerTrust(address, tell);
    }
    const QString text = SecurityTexts::StopMessage(stop, failure, address);
    if (!text.isEmpty())
        tell(text);
    return false;
}

bool TStart::offerTrust(const QString& address, const std::function<void(const QString&)>& tell)
{
    const TPop3Client& pop = m_watch->client();
    if (!pop.HasPeerCertificate() || !m_settings)
        return false;
    const QSslCertificate certificate = pop.PeerCertificate();
    if (certificate.isNull())
        return false;
    if (pop.LastTlsFailure() == TlsFailure::WeakKey || TlsFailures::isWeakKey(certificate)) {
        tell(SecurityTexts::WeakKeyMessage(address, certificate));
        return false;
    }
    const QString host = ServerAddress::parse(address).host();
    const QString question =
        pop.CertificateChanged()
            ? SecurityTexts::ChangedQuestion(address, pop.PinnedSha256(), certificate)
            : SecurityTexts::TrustQuestion(address, certificate, pop.CertificateErrors(), host);
    if (!m_dialogs.ConfirmRisk(question))
        return false;
    QString error;
    if (!m_settings->serverTrust().TrustCertificate(address, TWSocket::Sha256Of(certificate), &error)) {
        tell(tr("The choice could not be saved : ") + error);
        return false;
    }
    return true;
}

void TStart::noticeSecurityStop(const QString& hint)
{
    // One notice per kind of stop, not one per tick; a good check resets it.
    if (hint == m_securityNoticeShown || !m_form1 || !m_form1->Notify->isChecked() || !m_notifier ||
        !m_notifier->IsAvailable())
        return;
    m_securityNoticeShown = hint;
    const TPop3Client& pop = m_watch->client();
    QString body = SecurityTexts::StopMessage(pop.LastSecurityStop(), pop.LastTlsFailure(), pop.Host());
    if (body.isEmpty())
        body = CheckReport::FailedBox(hint) + QLatin1Char('\n') +
               tr("Choose \"Check Now\" in the tray menu to see the server's certificate.");
    m_notifier->Show({QStringLiteral("Postlark"), body, {}});
}

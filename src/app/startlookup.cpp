// TStart: the server looked up from the mail address when no server address is given.
#include "app/serverlookupwait.h"
#include "app/start.h"
#include "platform/dialogs.h"
#include "pop3/pop3client.h"
#include "watch/mailboxwatch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const char* const CoverText = QT_TRANSLATE_NOOP("TStart", "Connecting to mail server...");

} // namespace

ServerLookupWait& TStart::serverLookup()
{
    if (!m_serverLookup)
        m_serverLookup = new ServerLookupWait(*Wait1, this);
    return *m_serverLookup;
}

bool TStart::addressWasFound() const
{
    return !m_foundAddress.isEmpty() && Addressc->currentText().trimmed() == m_foundAddress;
}

bool TStart::lookUpServerIfWanted()
{
    // A found address stays found while the user leaves it as it is.
    if (!addressWasFound())
        m_foundAddress.clear();
    if (!ServerLookupWait::wanted(Addressc->currentText(), userid->text()))
        return true;

    // The cover says what the lookup tries; Cancel stops it, and the window
    // keeps painting meanwhile.
    CoverPnl->setWordWrap(true);
    CoverPnl->show();
    CoverPnl->raise();
    const FoundServer server = serverLookup().run(userid->text().trimmed(),
                                                  [this](const QString& text) { CoverPnl->setText(text); });
    if (!server.found) {
        CoverPnl->setText(tr(CoverText));
        if (!server.cancelled)
            m_dialogs.Message(server.text);
        return false;
    }
    // The user sees the address in the box, can change it, and it is kept
    // like a typed one once the login succeeds.
    Addressc->setEditText(server.address);
    m_foundAddress = server.address;
    return true;
}

void TStart::tellFoundServerRefused()
{
    const TPop3Client& pop = m_watch->client();
    if (!pop.HasPeerCertificate() || (pop.CertificateErrors().isEmpty() && !pop.CertificateChanged()))
        return;
    m_dialogs.Message(tr("The certificate of %1, the server found for your mail address, does not check "
                         "against the system's authorities, so Postlark did not log in. A server that was "
                         "looked up is never offered for trust; type its address to be asked.")
                          .arg(m_foundAddress));
}

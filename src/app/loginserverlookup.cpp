// LoginServerLookup: the server looked up from the mail address when no server address is given.
#include "app/loginserverlookup.h"

#include "app/serverlookupwait.h"
#include "platform/dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

LoginServerLookup::LoginServerLookup(QLineEdit& userId, QComboBox& address, QLabel& cover, TWait& wait,
                                     IDialogs& dialogs)
    : m_userId(userId), m_address(address), m_cover(cover), m_wait(wait), m_dialogs(dialogs)
{
}

LoginServerLookup::~LoginServerLookup() = default;

ServerLookupWait& LoginServerLookup::wait()
{
    if (!m_lookup)
        m_lookup = std::make_unique<ServerLookupWait>(m_wait);
    return *m_lookup;
}

ServerLookup& LoginServerLookup::lookup()
{
    return wait().lookup();
}

bool LoginServerLookup::isRunning() const
{
    return m_lookup && m_lookup->isRunning();
}

bool LoginServerLookup::cancelRunning()
{
    if (!isRunning())
        return false;
    m_lookup->cancel();
    return true;
}

QString LoginServerLookup::foundAddress() const
{
    return !m_found.isEmpty() && m_address.currentText().trimmed() == m_found ? m_found : QString();
}

bool LoginServerLookup::runIfWanted()
{
    // A found address stays found while the user leaves it as it is.
    if (foundAddress().isEmpty())
        m_found.clear();
    if (!ServerLookupWait::wanted(m_address.currentText(), m_userId.text()))
        return true;

    // The cover says what the lookup tries; Cancel stops it, and the window
    // keeps painting meanwhile.
    m_cover.setWordWrap(true);
    m_cover.show();
    m_cover.raise();
    const FoundServer server =
        wait().run(m_userId.text().trimmed(), [this](const QString& text) { m_cover.setText(text); });
    if (!server.found) {
        m_cover.setText(QCoreApplication::translate("TStart", "Connecting to mail server..."));
        if (!server.cancelled)
            m_dialogs.Message(server.text);
        return false;
    }
    // The user sees the address in the box, can change it, and it is kept
    // like a typed one once the login succeeds.
    m_address.setEditText(server.address);
    m_found = server.address;
    return true;
}

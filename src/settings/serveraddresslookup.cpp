#include "settings/serveraddresslookup.h"

#include "platform/dialogs.h"
#include "settings/serverfinder.h"

#include <QLabel>
#include <QLineEdit>

ServerAddressLookup::ServerAddressLookup(QLineEdit& userId, QLineEdit& address, QLabel& cover, TWait& wait,
                                         IDialogs& dialogs, IServerFinder& finder)
    : m_userId(userId), m_address(address), m_cover(cover), m_wait(wait), m_dialogs(dialogs), m_finder(finder)
{
}

bool ServerAddressLookup::isRunning() const
{
    return m_finder.isRunning();
}

bool ServerAddressLookup::cancelRunning()
{
    if (!isRunning())
        return false;
    m_finder.cancel();
    return true;
}

QString ServerAddressLookup::foundAddress() const
{
    return !m_found.isEmpty() && m_address.text().trimmed() == m_found ? m_found : QString();
}

bool ServerAddressLookup::runIfWanted()
{
    // A found address stays found while the user leaves it as it is.
    if (foundAddress().isEmpty())
        m_found.clear();
    if (!m_finder.wanted(m_address.text(), m_userId.text()))
        return true;

    // The cover says what the lookup tries; Cancel stops it, and the window
    // keeps painting meanwhile.
    const QString coverText = m_cover.text();
    m_cover.setWordWrap(true);
    m_cover.show();
    m_cover.raise();
    const FoundServer server = m_finder.find(m_wait, m_userId.text().trimmed(),
                                             [this](const QString& text) { m_cover.setText(text); });
    if (!server.found) {
        m_cover.setText(coverText);
        if (!server.cancelled)
            m_dialogs.Message(server.text);
        return false;
    }
    // The user sees the address in the field, can change it, and it is kept
    // like a typed one once the login succeeds.
    m_address.setText(server.address);
    m_found = server.address;
    return true;
}

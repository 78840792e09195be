// ServerAddressLookup: a window's server address, looked up from the mail address when none is given.
#pragma once

#include <QString>

class IDialogs;
class IServerFinder;
class QLabel;
class QLineEdit;
class TWait;

// What the login window and the Mailboxes page's window do alike when their
// server address is left empty and the user id is a mail address: OK looks
// the server up first, each step shows on the window's cover, Cancel stops
// it, and the address found goes into the address field, where the user
// sees it and can change it. Nothing found is said in a box; nothing found
// and Cancel both leave the fields as the user typed them. While the field
// still holds it, the address counts as found, not typed: its certificate
// must check against the system's authorities.
class ServerAddressLookup
{
public:
    // wait: the window's wait, which lets its Cancel through.
    ServerAddressLookup(QLineEdit& userId, QLineEdit& address, QLabel& cover, TWait& wait, IDialogs& dialogs,
                        IServerFinder& finder);

    // Looks the server up when the fields want it. False when none was
    // found (said in a box) or Cancel stopped the lookup; the cover then
    // has its text from before. On true after a lookup the cover stays up
    // with the finding.
    bool runIfWanted();
    // The address the lookup found, while the address field still holds it; else empty.
    QString foundAddress() const;

    // Ends a running lookup; false when none runs.
    bool cancelRunning();
    bool isRunning() const;

private:
    QLineEdit& m_userId;
    QLineEdit& m_address;
    QLabel& m_cover;
    TWait& m_wait;
    IDialogs& m_dialogs;
    IServerFinder& m_finder;
    QString m_found; // the address the last lookup put into the field
};

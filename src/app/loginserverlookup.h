// LoginServerLookup: the login window's server, looked up from the mail address when none is given.
#pragma once

#include <QString>
#include <memory>

class IDialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class ServerLookup;
class ServerLookupWait;
class TWait;

// With no server address and a mail address as the user id, the login looks
// the server up: each step shows on the window's cover, Cancel stops it, and
// the address found goes into the address box, where the user sees it and
// can change it. While the box still holds it, the address counts as found,
// not typed: its certificate must check against the system's authorities.
class LoginServerLookup
{
public:
    LoginServerLookup(QLineEdit& userId, QComboBox& address, QLabel& cover, TWait& wait, IDialogs& dialogs);
    ~LoginServerLookup();

    // Looks the server up when the fields want it. False when none was
    // found (said in a box) or Cancel stopped the lookup.
    bool runIfWanted();
    // The address the lookup found, while the address box still holds it; else empty.
    QString foundAddress() const;

    // Ends a running lookup; false when none runs.
    bool cancelRunning();
    bool isRunning() const;
    // The lookup itself (its limits and authorities for tests).
    ServerLookup& lookup();

private:
    ServerLookupWait& wait();

    QLineEdit& m_userId;
    QComboBox& m_address;
    QLabel& m_cover;
    TWait& m_wait;
    IDialogs& m_dialogs;
    std::unique_ptr<ServerLookupWait> m_lookup; // made at the first lookup
    QString m_found;                            // the address the last lookup put into the box
};

// IServerFinder: the POP3 server of a mail address, looked up for a window that asks for a server address.
#pragma once

#include <QString>
#include <functional>

class TWait;

// What a window's lookup came to.
struct FoundServer
{
    bool found = false;
    bool cancelled = false;
    QString address; // the server as the address box takes it
    QString text;    // "Found: ... (by DNS)", or what was tried
};

// Finds the server for a window whose server address is left empty and whose
// user id is a mail address: the login window, the Mailboxes page's Add and
// Change window. find() runs inside the window's own wait, so the window
// keeps painting and, as in every wait for a server, only its Cancel gets
// through. A found server is one whose certificate checked against the
// system's authorities; the window logs in to it as to a typed one, except
// that its certificate is never offered for trust.
class IServerFinder
{
public:
    virtual ~IServerFinder() = default;

    // Whether the entry is for a lookup: no server address, a mail address.
    virtual bool wanted(const QString& serverAddress, const QString& userId) const = 0;
    // Runs the lookup for mailAddress to its end inside wait; progress gets
    // each step's text, then the finding's.
    virtual FoundServer find(TWait& wait, const QString& mailAddress,
                             const std::function<void(const QString&)>& progress) = 0;
    virtual bool isRunning() const = 0;
    // Ends a running lookup; find() returns with cancelled.
    virtual void cancel() = 0;
};

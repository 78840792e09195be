// ServerLookupWait: a window's server lookup, run inside its wait so that only Cancel gets through.
#pragma once

#include "lookup/serverlookup.h"

#include <QObject>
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

// Runs a ServerLookup for a window that asks for a server address (the login
// window, the Mailboxes page's Add window): the window's wait turns the event
// loop meanwhile, so the window keeps painting and, as in every wait for a
// server, only its Cancel gets through; progress() hands the window each step
// and the finding to show. A window whose server address is left empty and
// whose user id is a mail address (wanted()) calls run() and, on found,
// puts the address into its box and logs in with it as with a typed one,
// except that a found server's certificate must check against the system's
// authorities: it is never offered for trust.
class ServerLookupWait : public QObject
{
    Q_OBJECT
public:
    explicit ServerLookupWait(TWait& wait, QObject* parent = nullptr);

    // Whether the lookup is for this entry: no server address, a mail address.
    static bool wanted(const QString& serverAddress, const QString& userId);

    ServerLookup& lookup() { return m_lookup; }

    // Runs the lookup to its end; progress gets each step's text, then the
    // finding's.
    FoundServer run(const QString& mailAddress, const std::function<void(const QString&)>& progress);
    bool isRunning() const { return m_lookup.isRunning(); }
    // Ends a running lookup; run() returns with cancelled.
    void cancel() { m_lookup.cancel(); }

private:
    TWait& m_wait;
    ServerLookup m_lookup;
};

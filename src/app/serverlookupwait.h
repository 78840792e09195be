// ServerLookupWait: a window's server lookup, run inside the window's wait so that only Cancel gets through.
#pragma once

#include "settings/serverfinder.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ServerLookup;
class TWait;

// The program's IServerFinder: runs a ServerLookup for a window that asks
// for a server address (the login window, the Mailboxes page's window)
// inside that window's wait, which turns the event loop meanwhile. The
// lookup is made at its first use.
class ServerLookupWait : public QObject, public IServerFinder
{
    Q_OBJECT
public:
    explicit ServerLookupWait(QObject* parent = nullptr);
    ~ServerLookupWait() override;

    // The lookup itself (its limits and authorities for tests).
    ServerLookup& lookup();

    bool wanted(const QString& serverAddress, const QString& userId) const override;
    FoundServer find(TWait& wait, const QString& mailAddress,
                     const std::function<void(const QString&)>& progress) override;
    bool isRunning() const override;
    void cancel() override;

private:
    std::unique_ptr<ServerLookup> m_lookup;
};

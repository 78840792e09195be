/*
 * Turns the asynchronous ServerLookup into a call that blocks: find starts it, stays in the
 * window's wait until the lookup finishes or the wait ends another way, then reads the outcome
 * from the lookup. One lookup object serves every call, and isRunning and cancel never create it.
 */
#include "app/serverlookupwait.h"

#include "lookup/serverlookup.h"
#include "platform/wait.h"

ServerLookupWait::ServerLookupWait(QObject* parent) : QObject(parent) {}

ServerLookupWait::~ServerLookupWait() = default;

ServerLookup& ServerLookupWait::lookup()
{
    if (!m_lookup)
        m_lookup = std::make_unique<ServerLookup>();
    return *m_lookup;
}

bool ServerLookupWait::wanted(const QString& serverAddress, const QString& userId) const
{
    // An address of spaces alone counts as empty.
    return serverAddress.trimmed().isEmpty() && !ServerLookup::domainOf(userId).isEmpty();
}

bool ServerLookupWait::isRunning() const
{
    return m_lookup && m_lookup->isRunning();
}

void ServerLookupWait::cancel()
{
    if (m_lookup)
        m_lookup->cancel();
}

FoundServer ServerLookupWait::find(TWait& wait, const QString& mailAddress,
                                   const std::function<void(const QString&)>& progress)
{
    ServerLookup& lookup = this->lookup();
    bool done = false;
    int runId = 0;
    const QMetaObject::Connection steps = connect(&lookup, &ServerLookup::progress, this, progress);
    const QMetaObject::Connection end =
        connect(&lookup, &ServerLookup::finished, this, [&wait, &done, &runId] {
            // If this comes before the wait has given its id, runId is still 0 and only done is
            // set; the function handed to RunOwned then stops the run at once.
            done = true;
            if (runId)
                wait.StopRun(runId);
        });
    lookup.start(mailAddress);
    // The lookup ends by itself within its limits, so the wait needs none.
    wait.RunOwned(
        [&done, &runId, &wait](int id) {
            runId = id;
            if (done)
                wait.StopRun(id);
        },
        TWait::Limit::Untimed);
    // The lookup outlives this call, but the finished handler refers to its locals, so it must be
    // disconnected before returning.
    disconnect(steps);
    disconnect(end);
    if (!done)
        lookup.cancel(); // the wait ended another way: the window goes

    FoundServer result;
    result.found = lookup.found();
    result.cancelled = lookup.cancelled();
    result.address = lookup.address();
    result.text = result.found ? lookup.foundText() : lookup.failureText();
    if (result.found && progress)
        progress(result.text);
    return result;
}

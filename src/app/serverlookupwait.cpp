#include "app/serverlookupwait.h"

#include "platform/wait.h"

ServerLookupWait::ServerLookupWait(TWait& wait, QObject* parent) : QObject(parent), m_wait(wait) {}

bool ServerLookupWait::wanted(const QString& serverAddress, const QString& userId)
{
    return serverAddress.trimmed().isEmpty() && !ServerLookup::domainOf(userId).isEmpty();
}

FoundServer ServerLookupWait::run(const QString& mailAddress,
                                  const std::function<void(const QString&)>& progress)
{
    bool done = false;
    int runId = 0;
    const QMetaObject::Connection steps = connect(&m_lookup, &ServerLookup::progress, this, progress);
    const QMetaObject::Connection end =
        connect(&m_lookup, &ServerLookup::finished, this, [this, &done, &runId] {
            done = true;
            if (runId)
                m_wait.StopRun(runId);
        });
    m_lookup.start(mailAddress);
    // The lookup ends by itself within its limits, so the wait needs none.
    m_wait.RunOwned(
        [&done, &runId, this](int id) {
            runId = id;
            if (done)
                m_wait.StopRun(id);
        },
        TWait::Limit::Untimed);
    disconnect(steps);
    disconnect(end);
    if (!done)
        m_lookup.cancel(); // the wait ended another way: the window goes

    FoundServer result;
    result.found = m_lookup.found();
    result.cancelled = m_lookup.cancelled();
    result.address = m_lookup.address();
    result.text = result.found ? m_lookup.foundText() : m_lookup.failureText();
    if (result.found && progress)
        progress(result.text);
    return result;
}

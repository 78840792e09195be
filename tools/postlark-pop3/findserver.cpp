/*
 * Turns an asynchronous server lookup into a blocking call: a local event loop runs until the
 * lookup reports its end.
 */
#include "findserver.h"

#include "lookup/serverlookup.h"

#include <QEventLoop>

int FindServer(const QString& mailAddress, const QString& caFile,
               const std::function<void(const QString&)>& print)
{
    ServerLookup lookup;
    // An unreadable file ends the call before any lookup starts.
    if (!caFile.isEmpty() && !lookup.setCaFile(caFile)) {
        print(QStringLiteral("error: no certificate could be read from '%1'").arg(caFile));
        return 2;
    }
    QEventLoop loop;
    QObject::connect(&lookup, &ServerLookup::finished, &loop, &QEventLoop::quit);
    lookup.start(mailAddress);
    loop.exec();
    // The steps come out together here, so print gets nothing while the lookup runs.
    for (const QString& line : lookup.log())
        print(QStringLiteral("lookup: ") + line);
    if (!lookup.found()) {
        print(lookup.failureText());
        return 1;
    }
    print(lookup.foundText());
    return 0;
}

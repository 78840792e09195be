/*
 * Turns logind's sleep signal, reachability reports and routes or links coming up into WokeUp and
 * NetworkKnownDownChanged. Whether the network is down follows from the last report and a flag
 * that outweighs it. Code that changes either one compares the answer before and after, so the
 * change signal goes out only when the answer flips.
 */
#include "platform/wakeupwatcher.h"

#include "platform/networkreachability.h"
#include "platform/routewatcher.h"

#include <QHostAddress>

WakeUpWatcher::WakeUpWatcher(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), m_systemBus(systemBus)
{
    QDBusConnection bus(systemBus);
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
    m_sinceReport.start();
}

WakeUpWatcher::~WakeUpWatcher() = default;

bool WakeUpWatcher::watchNetwork()
{
    if (!m_routes) {
        m_routes = new RouteWatcher(this);
        connect(m_routes, &RouteWatcher::SomethingCameUp, this, &WakeUpWatcher::SomethingCameUp);
    }
    // A repeated call creates nothing new and answers from the source found the first time.
    if (m_network)
        return m_network->source() != NetworkReachability::Source::None;
    m_network = new NetworkReachability(m_systemBus, *m_routes, this);
    connect(m_network, &NetworkReachability::reachabilityChanged, this, &WakeUpWatcher::setReachability);
    if (m_network->start() == NetworkReachability::Source::None)
        return false;
    setReachability(m_network->reachability());
    return true;
}

void WakeUpWatcher::setReachability(QNetworkInformation::Reachability reachability)
{
    const bool wasDown = NetworkKnownDown();
    m_reachability = reachability;
    // A new report cancels what outweighed the last one, so a second "Disconnected" after a
    // successful check counts as down again.
    m_outweighed = false;
    m_sinceReport.restart();
    if (wasDown == NetworkKnownDown())
        return;
    emit NetworkKnownDownChanged();
    if (wasDown)
        emit WokeUp();
}

bool WakeUpWatcher::HoldsBackCheck(const QString& host, std::chrono::milliseconds interval) const
{
    // With an interval of 60 s, a check 59 s after the report is held back, and one at 60 s goes
    // ahead.
    return NetworkKnownDown() && std::chrono::milliseconds(m_sinceReport.elapsed()) < interval &&
           !NeedsNoNetwork(host);
}

void WakeUpWatcher::CheckSucceeded()
{
    setOutweighed(true);
}

void WakeUpWatcher::SomethingCameUp()
{
    // Only a down report is outweighed, and the check it lets run tells
    // whether the network is truly back.
    if (!NetworkKnownDown())
        return;
    // The flag is set before WokeUp goes out, so a handler that asks HoldsBackCheck() at once is
    // not held back.
    setOutweighed(true);
    emit WokeUp();
}

void WakeUpWatcher::setOutweighed(bool outweighed)
{
    const bool wasDown = NetworkKnownDown();
    m_outweighed = outweighed;
    if (wasDown != NetworkKnownDown())
        emit NetworkKnownDownChanged();
}

bool WakeUpWatcher::NeedsNoNetwork(const QString& host)
{
    QString name = host.trimmed();
    // QHostAddress takes no brackets: "[::1]" must become "::1" to be recognised as loopback.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    // A zone index (fe80::1%eth0) names the link: QHostAddress keeps it.
    const QHostAddress address(name);
    if (!address.isNull())
        return address.isLoopback() || address.isLinkLocal();
    // A fully qualified name may end in a dot: "localhost." is compared as "localhost".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive);
}

void WakeUpWatcher::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit WokeUp();
}

// PrivateDesktop: a session bus and a Wayland compositor of the test's own, for a test's main().
#pragma once

#include "privatebus.h"
#include "westonsession.h"

#include <QString>
#include <QtGlobal>

// A private session bus and a headless weston, with this process set to use
// both; made in main() before the application object, which finds them.
// Typical use:
//     PrivateDesktop desktop;
//     if (!desktop.isReady()) { print desktop.error(); return 1; }
class PrivateDesktop
{
public:
    PrivateDesktop()
    {
        if (!bus.isRunning()) {
            m_error = QStringLiteral("no private session bus: ") + bus.error();
        } else if (!weston.isRunning()) {
            m_error = QStringLiteral("no Wayland compositor: ") + weston.error();
        } else {
            weston.useForThisProcess();
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        }
    }

    bool isReady() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    PrivateBus bus;
    WestonSession weston;

private:
    QString m_error;
};

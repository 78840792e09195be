// postlark: the program. One per user; Startup builds the windows, then the event loop runs.
#include "app/start.h"
#include "app/startup.h"
#include "app/translations.h"
#include "platform/beeper.h"
#include "platform/canberrabeeper.h"
#include "platform/desktopnotifier.h"
#include "platform/dialogs.h"
#include "platform/guiapplication.h"
#include "platform/launcher.h"
#include "platform/qtnotificationarea.h"
#include "platform/singleinstance.h"
#include "platform/wakeupwatcher.h"

#include <QObject>
#include <cstdio>

int main(int argc, char** argv)
{
    GuiApplication app(argc, argv);
    InstallTranslations();

    // One program per user: a second start hands over to the first.
    SingleInstance instance(SingleInstance::defaultDirectory());
    switch (instance.claim()) {
    case SingleInstance::Claim::Primary:
    case SingleInstance::Claim::Unguarded:
        break;
    case SingleInstance::Claim::Forwarded:
        return 0;
    case SingleInstance::Claim::NoAnswer:
        std::fputs("postlark: already running, but the running program does not answer\n", stderr);
        return 1;
    }

    QtDialogs dialogs;
    // New mail sounds the theme's event; the bell where no sound can play.
    QtBeeper bell;
    CanberraBeeper beeper(bell);
    QtLauncher launcher;
    QtNotificationArea notificationArea;
    DesktopNotifier notifier(QDBusConnection::sessionBus(), QStringLiteral("Postlark"),
                             QStringLiteral("postlark"));
    WakeUpWatcher wakeUp(QDBusConnection::systemBus());
    wakeUp.watchNetwork();
    Startup startup(Services{dialogs, beeper, launcher, notificationArea, QString()});
    QObject::connect(&instance, &SingleInstance::activationRequested, &startup.start(),
                     &TStart::BringForward);
    startup.start().setNotifier(&notifier);
    startup.start().setWakeUpWatcher(&wakeUp);
    startup.Show();
    return app.exec();
}

#include "app/start.h"
#include "app/startup.h"
#include "app/translations.h"
#include "platform/beeper.h"
#include "platform/dialogs.h"
#include "platform/guiapplication.h"
#include "platform/launcher.h"
#include "platform/qtnotificationarea.h"
#include "platform/singleinstance.h"

#include <QObject>
#include <cstdio>

int main(int argc, char** argv)
{
    TGuiApplication app(argc, argv);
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
    QtBeeper beeper;
    QtLauncher launcher;
    QtNotificationArea notificationArea;
    Startup startup(TServices{dialogs, beeper, launcher, notificationArea, QString()});
    QObject::connect(&instance, &SingleInstance::activationRequested, &startup.start(),
                     &TStart::BringForward);
    startup.Show();
    return app.exec();
}

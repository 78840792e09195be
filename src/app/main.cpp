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
#include "watch/announcedstore.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QObject>
#include <cstdio>

namespace {

// --help and --version, answered without a display: nothing of the window
// system is loaded for them. False when neither was asked.
bool answeredOnTheCommandLine(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView argument(argv[i]);
        help = help || argument == "--help" || argument == "-h";
        version = version || argument == "--version";
    }
    if (!help && !version)
        return false;
    QCoreApplication app(argc, argv);
    InstallTranslations();
    if (version)
        std::printf("postlark %s\n", POSTLARK_VERSION);
    if (help)
        std::fputs(qPrintable(QCoreApplication::translate(
                       "main", "Usage: postlark [--help] [--version]\n"
                               "Watches one POP3 mailbox from the notification area. Without an option it\n"
                               "opens the login window; the program's help and postlark(1) tell the rest.\n"
                               "  -h, --help     show this text and end\n"
                               "  --version      show the version and end\n")),
                   stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnTheCommandLine(argc, argv))
        return 0;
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
    Startup startup(
        Services{dialogs, beeper, launcher, notificationArea, QString(), AnnouncedStore::defaultFolder()});
    QObject::connect(&instance, &SingleInstance::activationRequested, &startup.start(),
                     &TStart::BringForward);
    startup.start().setNotifier(&notifier);
    startup.start().setWakeUpWatcher(&wakeUp);
    startup.Show();
    return app.exec();
}

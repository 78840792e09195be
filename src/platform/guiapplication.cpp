#include "platform/guiapplication.h"

#include "platform/application.h"
#include "platform/desktopid.h"

#include <cstdio>
#include <exception>

GuiApplication::GuiApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Qt hands the application's name to a StatusNotifierItem tray as the
    // item's Id (and Title), and the desktop file name to Wayland as app_id.
    setApplicationName(QLatin1String(DesktopFileId));
    setDesktopFileName(QLatin1String(DesktopFileId));
}

bool GuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        if (TApplication* application = TApplication::Instance())
            application->HandleException(error);
        else
            reportUnhandled();
    } catch (...) {
        if (TApplication* application = TApplication::Instance())
            application->HandleUnknownException();
        else
            reportUnhandled();
    }
    // Reached only after an exception; the event then counts as not handled.
    return false;
}

void GuiApplication::reportUnhandled()
{
    // The error's own text stays out of the log: it may quote outside input.
    std::fputs("postlark: an error escaped an event handler before the application object existed\n", stderr);
}

// GuiApplication: the QApplication whose dispatch hands escaping errors to the error box.
#pragma once

#include <QApplication>

// QApplication whose event dispatch catches what an event handler, a timer
// tick or a posted event lets escape and hands it to the application
// object's default error handling, so the event loop keeps running. Names
// the program to the desktop by its desktop entry's id.
class GuiApplication : public QApplication
{
public:
    GuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    static void reportUnhandled();
};

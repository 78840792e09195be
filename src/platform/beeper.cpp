/*
 * Passes each beep straight on to QApplication's static beep function.
 */
#include "platform/beeper.h"

#include <QApplication>

void QtBeeper::Beep()
{
    QApplication::beep();
}

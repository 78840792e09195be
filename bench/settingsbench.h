// measureSettingsRead: the time the settings file takes to read, by its size.
#pragma once

#include <QtGlobal>

// Reading the settings file: the time open() takes for a file that holds
// this many history entries (a hand-edited or damaged file; the program
// itself keeps six).
struct SettingsFigures
{
    int values = 0;
    qint64 bytes = 0;
    double openMs = 0; // median of the rounds; below 0 when the file was not read whole
};

SettingsFigures measureSettingsRead(int values, int rounds);

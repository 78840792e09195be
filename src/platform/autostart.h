// AutoStartEntry: the desktop's autostart entry for the program.
#pragma once

#include <QString>

// The desktop's autostart entry for the program (XDG autostart): a desktop
// entry file in $XDG_CONFIG_HOME/autostart (~/.config/autostart when the
// variable is unset or not an absolute path). The entry's existence is the
// setting.
class AutoStartEntry
{
public:
    // programPath: the program's absolute file name, as the entry starts it.
    explicit AutoStartEntry(const QString& programPath);

    static QString EntryPath();
    bool IsEnabled() const;
    // Writes the entry (replacing any earlier one); false with a reason in
    // error when it cannot be written.
    bool Enable(QString* error = nullptr);
    // Removes the entry; true also when there was none.
    bool Disable(QString* error = nullptr);

    // The file's text.
    QString EntryText() const;
    // The Exec value that runs programPath and nothing else: one quoted
    // argument with the desktop entry rules' escapes. Empty when the path
    // holds a control character, which no Exec value can carry.
    static QString ExecValue(const QString& programPath);
    // The TryExec value naming programPath (a string value); empty as above.
    static QString TryExecValue(const QString& programPath);

private:
    QString m_programPath;
};

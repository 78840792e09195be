#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

AutoStartEntry::AutoStartEntry(const QString& programPath) : m_programPath(programPath) {}

QString AutoStartEntry::EntryPath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QLatin1String("/.config");
    return configHome + QLatin1String("/autostart/postlark.desktop");
}

bool AutoStartEntry::IsEnabled() const
{
    return QFileInfo::exists(EntryPath());
}

// Escapes in two passes, one for the quoting and one for the value as a whole. For /opt/a$b the
// loop gives "/opt/a\$b" and the replacement gives "/opt/a\\$b"; a backslash in the path ends up
// as four.
QString AutoStartEntry::ExecValue(const QString& programPath)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%'); // "%%" is a literal percent, not a field code
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A value's own escapes are undone before the quoting is read, so every
    // backslash is written twice once more.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return quoted;
}

QString AutoStartEntry::TryExecValue(const QString& programPath)
{
    if (ExecValue(programPath).isEmpty())
        return {};
    QString value = programPath;
    // A string value: only the backslash needs its escape (the path is
    // absolute, so no blank begins it, and holds no control character).
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return value;
}

QString AutoStartEntry::EntryText() const
{
    // TryExec: a desktop skips the entry once the program is gone, as after
    // the package was removed.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Postlark\n"
                          "Comment=Tells you when mail waits in your POP3 mailbox\n"
                          "Comment[de]=Sagt Bescheid, wenn Mail in Ihrem POP3-Postfach wartet\n"
                          "TryExec=") +
           TryExecValue(m_programPath) + QStringLiteral("\nExec=") + ExecValue(m_programPath) +
           QStringLiteral("\n"
                          "Icon=postlark\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

bool AutoStartEntry::Enable(QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // EntryText does not check ExecValue's result, so an unusable path has to be turned away here,
    // before anything on disk is touched.
    if (!QDir::isAbsolutePath(m_programPath) || ExecValue(m_programPath).isEmpty())
        return fail(QCoreApplication::translate(
            "AutoStartEntry", "The program's file name cannot be written into a desktop entry."));
    const QString path = EntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QCoreApplication::translate("AutoStartEntry", "Cannot create the folder ") +
                    QFileInfo(path).absolutePath());
    // The text goes to a temporary file that commit() renames into place, so a failure leaves an
    // earlier entry as it was. commit() also reports a failed write, which is why write's result
    // is not looked at.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(EntryText().toUtf8());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool AutoStartEntry::Disable(QString* error)
{
    QFile file(EntryPath());
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

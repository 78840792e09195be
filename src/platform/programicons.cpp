#include "platform/programicons.h"

#include <QString>

// Outside any namespace, as Q_INIT_RESOURCE requires.
void InitProgramResources()
{
    // The resources live in a static library: nothing pulls their object
    // file into the program unless it is named here.
    static const bool done = [] {
        Q_INIT_RESOURCE(postlark);
        return true;
    }();
    (void)done;
}

namespace {

QIcon loadIcon(const char* name)
{
    InitProgramResources();
    const QString base = QStringLiteral(":/icons/") + QLatin1String(name);
    QIcon icon;
    icon.addFile(base + QStringLiteral("-32.xpm"), QSize(32, 32));
    icon.addFile(base + QStringLiteral("-16.xpm"), QSize(16, 16));
    return icon;
}

} // namespace

// The icons are made once and kept for the program's life (never destroyed,
// so no pixmap outlives the GUI application at exit). Handing out copies of
// one QIcon keeps cacheKey() equal across calls: the tray and the blink timer
// compare icons by it.

QIcon AppIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("slot"));
    return *icon;
}

QIcon SummaryIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("letter"));
    return *icon;
}

QIcon SettingsIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("crossed"));
    return *icon;
}

QIcon ProgramIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("program"));
    return *icon;
}

QPixmap LogoPixmap()
{
    InitProgramResources();
    // Loaded on each call: a QPixmap needs a GUI application, and the page
    // that shows it asks once.
    return QPixmap(QStringLiteral(":/icons/logo.xpm"));
}

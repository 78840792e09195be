#include "platform/programicons.h"

#include "platform/drawniconengine.h"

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

// The sizes that have drawings of their own: what trays and menus ask for,
// and twice each for screens with two pixels to a point.
const QList<int> DrawnSizes{16, 22, 24, 32, 44, 48, 64};

// Our own drawings, under the icon theme's name for them. Not the theme's
// pictures themselves: Qt's theme lookup takes the 24 px picture for 22 px
// (their size ranges overlap) and scales it, blurred.
QIcon loadIcon(const char* drawing, const char* themeName)
{
    InitProgramResources();
    return QIcon(new DrawnIconEngine(QStringLiteral(":/icons/") + QLatin1String(drawing), DrawnSizes,
                                     QLatin1String(themeName)));
}

} // namespace

// The icons are made once and kept for the program's life (never destroyed,
// so no pixmap outlives the GUI application at exit). Handing out copies of
// one QIcon keeps cacheKey() equal across calls: the tray and the blink timer
// compare icons by it.

QIcon AppIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("slot", "postlark-slot"));
    return *icon;
}

QIcon SummaryIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("letter", "postlark-letter"));
    return *icon;
}

QIcon SettingsIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("crossed", "postlark-crossed"));
    return *icon;
}

QIcon ProgramIcon()
{
    static const QIcon* const icon = new QIcon(loadIcon("program", "postlark"));
    return *icon;
}

QPixmap LogoPixmap(qreal devicePixelRatio)
{
    InitProgramResources();
    // Drawn on each call: a QPixmap needs a GUI application, and the page
    // that shows it asks once.
    const QSize size(88, 87);
    QImage drawn = ReadPicture(QStringLiteral(":/icons/logo.svg"), size * devicePixelRatio);
    if (drawn.isNull())
        return QPixmap::fromImage(ReadPicture(QStringLiteral(":/icons/logo.xpm")));
    QPixmap logo = QPixmap::fromImage(std::move(drawn));
    logo.setDevicePixelRatio(devicePixelRatio);
    return logo;
}

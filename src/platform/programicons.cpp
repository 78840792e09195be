#include "platform/programicons.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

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
    // The scalable picture first, so the icon is Qt's SVG icon engine; the
    // 16 x 16 drawing then stands in for it at that one size.
    QIcon icon(base + QStringLiteral(".svg"));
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

QPixmap LogoPixmap(qreal devicePixelRatio)
{
    InitProgramResources();
    // Drawn on each call: a QPixmap needs a GUI application, and the page
    // that shows it asks once.
    const QSize size(88, 87);
    QSvgRenderer renderer(QStringLiteral(":/icons/logo.svg"));
    if (!renderer.isValid())
        return QPixmap(QStringLiteral(":/icons/logo.xpm"));
    QPixmap logo(size * devicePixelRatio);
    logo.fill(Qt::transparent);
    {
        QPainter painter(&logo);
        renderer.render(&painter);
    }
    logo.setDevicePixelRatio(devicePixelRatio);
    return logo;
}

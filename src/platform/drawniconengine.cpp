#include "platform/drawniconengine.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

DrawnIconEngine::DrawnIconEngine(const QString& base, const QList<int>& drawnSizes, const QString& themeName)
    : m_base(base), m_drawnSizes(drawnSizes), m_themeName(themeName)
{
}

QPixmap DrawnIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State)
{
    if (size.isEmpty())
        return {};
    const QString cacheKey =
        QStringLiteral("postlark:%1:%2x%3").arg(m_base).arg(size.width()).arg(size.height());
    QPixmap picture;
    if (QPixmapCache::find(cacheKey, &picture))
        return picture;
    if (size.width() == size.height() && m_drawnSizes.contains(size.width()))
        picture = QPixmap(QStringLiteral("%1-%2.png").arg(m_base).arg(size.width()));
    if (picture.isNull()) {
        picture = QPixmap(size);
        picture.fill(Qt::transparent);
        QSvgRenderer renderer(m_base + QStringLiteral(".svg"));
        QPainter painter(&picture);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmapCache::insert(cacheKey, picture);
    return picture;
}

void DrawnIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = pixmap(rect.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, picture);
}

QSize DrawnIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return size;
}

QList<QSize> DrawnIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (int side : m_drawnSizes)
        sizes << QSize(side, side);
    return sizes;
}

QIconEngine* DrawnIconEngine::clone() const
{
    return new DrawnIconEngine(m_base, m_drawnSizes, m_themeName);
}

QString DrawnIconEngine::key() const
{
    return QStringLiteral("DrawnIconEngine");
}

QString DrawnIconEngine::iconName()
{
    return m_themeName;
}

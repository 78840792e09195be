/*
 * Picks, decodes and caches the picture file that fits a requested size. paint() and direct
 * callers meet in pixmap(), which looks first at the engine's last picture, then in the
 * process-wide QPixmapCache, and only then has ReadPicture decode a file. pixmap() counts in
 * device pixels, so paint() multiplies its logical size by the device's ratio before asking.
 */
#include "platform/drawniconengine.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

QImage ReadPicture(const QString& file, const QSize& size)
{
    const QByteArray format = QFileInfo(file).suffix().toLatin1();
    QImageReader reader(file, format);
    // Without a format that Qt reads itself, Qt finds the reader among its
    // plug-ins by that name. Told to detect the format, it would load every
    // image plug-in to ask each whether it knows the file.
    reader.setAutoDetectImageFormat(false);
    if (size.isValid())
        reader.setScaledSize(size);
    return reader.read();
}

DrawnIconEngine::DrawnIconEngine(const QString& base, const QList<int>& drawnSizes, const QString& themeName)
    : m_base(base), m_drawnSizes(drawnSizes), m_themeName(themeName)
{
}

QPixmap DrawnIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State)
{
    if (size.isEmpty())
        return {};
    // m_lastSize starts out invalid and empty sizes have returned already, so a first request
    // cannot match by accident.
    if (size == m_lastSize)
        return m_lastPicture;
    // Mode and state stay out of the key because they do not change the picture; engines with the
    // same base, clones included, share entries.
    const QString cacheKey =
        QStringLiteral("postlark:%1:%2x%3").arg(m_base).arg(size.width()).arg(size.height());
    QPixmap picture;
    if (!QPixmapCache::find(cacheKey, &picture)) {
        // With 16 and 22 drawn, 22x22 reads "<base>-22.png", while 24x24 and 22x16 go to the SVG.
        // So does a drawn size whose PNG cannot be read.
        if (size.width() == size.height() && m_drawnSizes.contains(size.width()))
            picture =
                QPixmap::fromImage(ReadPicture(QStringLiteral("%1-%2.png").arg(m_base).arg(size.width())));
        if (picture.isNull())
            picture = QPixmap::fromImage(ReadPicture(m_base + QStringLiteral(".svg"), size));
        QPixmapCache::insert(cacheKey, picture);
    }
    m_lastSize = size;
    m_lastPicture = picture;
    return picture;
}

namespace {

// The pictures are square: in a rectangle, the largest square it holds.
QSize squareIn(const QSize& size)
{
    const int side = qMin(size.width(), size.height());
    return QSize(side, side);
}

} // namespace

void DrawnIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // A 40x24 rectangle at ratio 2 gives a centred 24x24 square and a 48x48 picture; marked with
    // ratio 2, that picture covers the square without being scaled.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QRect square(QPoint(0, 0), squareIn(rect.size()));
    square.moveCenter(rect.center());
    QPixmap picture = pixmap(square.size() * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(square, picture);
}

QSize DrawnIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return squareIn(size);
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

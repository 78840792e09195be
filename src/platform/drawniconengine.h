// DrawnIconEngine: an icon drawn pixel for pixel at the sizes trays ask for, scalable beyond.
#pragma once

#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// One of the program's own pictures, by the suffix of its file: a PNG or XPM
// file as it is, an SVG drawing at size (empty: its own size). Only the
// reader for that kind of file is loaded: a PNG or XPM file takes Qt's own,
// an SVG drawing Qt's SVG image plug-in (and Qt Svg with it), never the other
// image plug-ins. Null when the file cannot be read.
QImage ReadPicture(const QString& file, const QSize& size = {});

// One of the program's pictures: at each size it was drawn for (the PNG file
// "<base>-<size>.png") exactly that drawing, never a scaled one; at every other size the scalable picture
// "<base>.svg", whose squares stay crisp at whole multiples. In a rectangle
// that is not square the picture is the largest square it holds, centred.
class DrawnIconEngine : public QIconEngine
{
public:
    DrawnIconEngine(const QString& base, const QList<int>& drawnSizes, const QString& themeName);

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;

private:
    QString m_base;
    QList<int> m_drawnSizes;
    QString m_themeName;
    // The last picture asked for, at its size: a tray repaints its icon at
    // each blink, always at the same size.
    QSize m_lastSize;
    QPixmap m_lastPicture;
};

#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <QSize>
#include <functional>

class QPainter;

// Drawing helpers shared by every picture. Coordinates are image pixels; a rectangle given as
// QRect covers whole pixels, and its one-pixel outline lies on its outermost pixels so that
// straight edges stay sharp while curves are antialiased.
namespace shapes {

// A transparent ARGB image of the given size, ready to paint on.
QImage blankImage(QSize size);

// A picture of `size`, transparent but for what `draw` paints on it (antialiased).
QImage painted(QSize size, const std::function<void(QPainter&)>& draw);

// Fills `box` with `fill` inside a one-pixel `ink` outline; corners rounded by `radius` pixels
// (0 gives square corners).
void outlinedBox(QPainter& painter, QRect box, qreal radius, const QColor& fill, const QColor& ink);

// Fills `path` with `fill` and strokes it with a one-pixel `ink` line along the path itself;
// give vertices on pixel centres (x.5) for sharp straight edges.
void outlinedPath(QPainter& painter, const QPainterPath& path, const QColor& fill,
                  const QColor& ink);

// Fills whole pixels: a shorthand for QPainter::fillRect with a solid colour.
void pixels(QPainter& painter, QRect box, const QColor& colour);

// A downward arrow: a stem `stemWidth` wide from `top` to the head, a head `headWidth` wide
// whose sides fall at 45 degrees to the tip at (`centreX`, `tip`).
QPainterPath downArrow(qreal centreX, qreal top, qreal tip, qreal stemWidth, qreal headWidth);

}  // namespace shapes

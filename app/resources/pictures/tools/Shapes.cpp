/*
 * Creates transparent images and paints outlined shapes, solid pixel blocks and arrow paths on
 * them. painted() makes the image, lends its painter to the caller's function and returns the
 * result. The outline helpers leave their pen and brush set on the painter they are given.
 */
#include "Shapes.h"

#include <QPainter>
#include <QPen>

namespace shapes {

QImage blankImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage painted(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image = blankImage(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    // The painter lets go of the image before it is returned.
    painter.end();
    return image;
}

void outlinedBox(QPainter& painter, QRect box, qreal radius, const QColor& fill,
                 const QColor& ink) {
    // A one-pixel pen centred half a pixel inside the box covers exactly its outer pixels.
    const QRectF edge = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    // For a 21-pixel box at x = 6 the edge runs from 6.5 to 26.5, so the stroke fills columns 6
    // and 26.
    painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(fill);
    if (radius > 0) {
        painter.drawRoundedRect(edge, radius, radius);
    } else {
        painter.drawRect(edge);
    }
}

void outlinedPath(QPainter& painter, const QPainterPath& path, const QColor& fill,
                  const QColor& ink) {
    painter.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(fill);
    painter.drawPath(path);
}

void pixels(QPainter& painter, QRect box, const QColor& colour) {
    painter.fillRect(box, colour);
}

QPainterPath downArrow(qreal centreX, qreal top, qreal tip, qreal stemWidth, qreal headWidth) {
    const qreal headHalf = headWidth / 2;
    const qreal stemHalf = stemWidth / 2;
    // With tip 25.5 and headWidth 15 the head starts at 18, 7.5 above the tip and 7.5 wide on each
    // side.
    const qreal headTop = tip - headHalf;  // 45-degree sides
    QPainterPath path;
    path.moveTo(centreX - stemHalf, top);
    path.lineTo(centreX + stemHalf, top);
    path.lineTo(centreX + stemHalf, headTop);
    path.lineTo(centreX + headHalf, headTop);
    path.lineTo(centreX, tip);
    path.lineTo(centreX - headHalf, headTop);
    path.lineTo(centreX - stemHalf, headTop);
    path.closeSubpath();
    return path;
}

}  // namespace shapes

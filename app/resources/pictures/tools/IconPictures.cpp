// The program icon: a blue map pin, the mark of a position fix, whose head carries a downward
// arrow, the mark of new firmware going in; signal arcs in the corner tell of the satellites.
// Each size has its own measurements, chosen so that edges fall on whole pixels; the 16-pixel
// icon drops the arcs and the white disc so that the arrow stays legible.
#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>

#include "Palette.h"
#include "Pictures.h"
#include "Shapes.h"

namespace pictures {
namespace {

using namespace palette;

struct PinDesign {
    int side;
    QPointF headCentre;
    qreal headRadius;
    qreal tipY;
    qreal shadowRadiusX;  // 0: no shadow under the tip
    qreal discRadius;     // 0: the arrow is white on the pin itself
    qreal arrowTop;
    qreal arrowTip;
    qreal arrowStem;
    qreal arrowHead;
    qreal arcWidth;   // 0: no signal arcs
    qreal arcRadius;  // of the inner arc, round the top right corner
};

constexpr PinDesign kDesigns[] = {
    {16, {8.0, 7.0}, 6.0, 15.5, 0, 0, 2.5, 11.0, 2.0, 7.0, 0, 0},
    {32, {13.5, 13.5}, 10.5, 31.0, 6.5, 7.0, 8.0, 19.5, 3.0, 9.0, 2.0, 5.0},
    {48, {20.0, 20.5}, 15.5, 47.0, 9.5, 10.5, 12.5, 29.5, 5.0, 14.0, 3.0, 7.0},
};

// The pin outline: a circle whose two tangents meet at the tip below it.
QPainterPath pinPath(const PinDesign& d) {
    const qreal distance = d.tipY - d.headCentre.y();
    const qreal phi = std::acos(d.headRadius / distance);  // tangent angle from the downward axis
    const qreal phiDegrees = phi * 180.0 / std::numbers::pi;
    const QRectF head(d.headCentre.x() - d.headRadius, d.headCentre.y() - d.headRadius,
                      2 * d.headRadius, 2 * d.headRadius);
    QPainterPath path;
    path.moveTo(d.headCentre.x(), d.tipY);
    path.lineTo(d.headCentre.x() + d.headRadius * std::sin(phi),
                d.headCentre.y() + d.headRadius * std::cos(phi));
    path.arcTo(head, phiDegrees - 90.0, 360.0 - 2 * phiDegrees);
    path.closeSubpath();
    return path;
}

void drawPin(QPainter& p, const PinDesign& d) {
    if (d.shadowRadiusX > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSteel);
        p.drawEllipse(QPointF(d.headCentre.x(), d.tipY - 0.5), d.shadowRadiusX,
                      d.shadowRadiusX / 3.5);
    }
    if (d.arcWidth > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kTeal, d.arcWidth, Qt::SolidLine, Qt::RoundCap));
        // waves arriving from a satellite beyond the top right corner
        const QPointF source(d.side, 0);
        for (int ring = 1; ring <= 2; ++ring) {
            const qreal r = d.arcRadius * ring;
            p.drawArc(QRectF(source.x() - r, source.y() - r, 2 * r, 2 * r), 185 * 16, 80 * 16);
        }
    }
    shapes::outlinedPath(p, pinPath(d), kBlue, kBlueDark);
    const qreal x = d.headCentre.x();
    const QPainterPath arrow =
        shapes::downArrow(x, d.arrowTop, d.arrowTip, d.arrowStem, d.arrowHead);
    if (d.discRadius > 0) {
        p.setPen(QPen(kBlueDark, 1.0));
        p.setBrush(kWhite);
        p.drawEllipse(d.headCentre, d.discRadius, d.discRadius);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPath(arrow);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawPath(arrow);
    }
}

}  // namespace

QImage icon(int side) {
    for (const PinDesign& d : kDesigns) {
        if (d.side == side) {
            return shapes::painted(QSize(side, side), [&d](QPainter& p) { drawPin(p, d); });
        }
    }
    const QImage large = icon(48);
    return large.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pictures

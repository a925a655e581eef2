// The toolbar strip: four 33 x 33 buttons drawn on a shared grid. Bodies have a one-pixel ink
// outline, metal parts are steel, and each button carries one accent colour (blue for the
// connector, red for the break, green for the update arrow, blue for About).
#include <QPainter>
#include <QPen>

#include "Palette.h"
#include "Pictures.h"
#include "Shapes.h"

namespace pictures {
namespace {

using namespace palette;

constexpr int kSide = 33;
constexpr int kButtons = 4;

// Link and Break connection are drawn along the button's rising diagonal: in a local frame
// whose x axis runs from the lower left to the upper right corner, centred on the button, the
// plug comes from the left and the socket from the right. Lengths are in pixels of that frame.
constexpr qreal kDiagonalDegrees = -45.0;
constexpr qreal kBodyLength = 9.0;
constexpr qreal kBodyHalfHeight = 7.0;
constexpr qreal kCableHalfHeight = 2.0;
constexpr qreal kProngLength = 6.0;
constexpr qreal kProngHalfHeight = 1.5;
constexpr qreal kProngOffset = 3.5;  // from the axis to each prong's middle
constexpr qreal kCableEnd = 24.0;    // past the button's corner, clipped there

void beginDiagonal(QPainter& p) {
    p.save();
    p.translate(kSide / 2.0, kSide / 2.0);
    p.rotate(kDiagonalDegrees);
}

void outlined(QPainter& p, QRectF box, qreal radius, const QColor& fill) {
    p.setPen(QPen(kInk, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
}

// The plug: cable from the lower left, a blue body ending at `face`, two prongs beyond it.
void plug(QPainter& p, qreal face) {
    const qreal back = face - kBodyLength;
    outlined(p, QRectF(-kCableEnd, -kCableHalfHeight, kCableEnd + back, 2 * kCableHalfHeight), 0,
             kSteelDark);
    for (const qreal middle : {-kProngOffset, kProngOffset}) {
        outlined(
            p,
            QRectF(face - 1.0, middle - kProngHalfHeight, kProngLength + 1.0, 2 * kProngHalfHeight),
            0, kSteelLight);
    }
    outlined(p, QRectF(back, -kBodyHalfHeight, kBodyLength, 2 * kBodyHalfHeight), 2.0, kBlue);
    p.setPen(QPen(kBlueLight, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(back + 1.0, -kBodyHalfHeight + 2.0),
               QPointF(face - 2.0, -kBodyHalfHeight + 2.0));
}

// The socket: a steel body whose face, at `face`, takes the prongs; cable to the upper right.
void socket(QPainter& p, qreal face) {
    const qreal back = face + kBodyLength;
    outlined(p, QRectF(back, -kCableHalfHeight, kCableEnd - back, 2 * kCableHalfHeight), 0,
             kSteelDark);
    outlined(p, QRectF(face, -kBodyHalfHeight, kBodyLength, 2 * kBodyHalfHeight), 2.0, kSteel);
    p.setPen(QPen(kSteelLight, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(face + 2.0, -kBodyHalfHeight + 2.0),
               QPointF(back - 1.0, -kBodyHalfHeight + 2.0));
}

void link(QPainter& p) {
    beginDiagonal(p);
    plug(p, -1.5);
    socket(p, 2.5);
    p.restore();
}

void breakConnection(QPainter& p) {
    beginDiagonal(p);
    plug(p, -6.5);
    socket(p, 7.5);
    // the break: a red spark across the gap
    QPainterPath bolt;
    bolt.moveTo(5.0, -11.0);
    bolt.lineTo(1.5, -0.5);
    bolt.lineTo(5.0, 0.5);
    bolt.lineTo(1.5, 11.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(bolt);
    p.restore();
}

// A memory chip with pins on both long sides and a green arrow coming down into it.
void update(QPainter& p) {
    const QRect chip(6, 10, 21, 21);
    constexpr int kPinLength = 4;
    constexpr int kPinHeight = 3;
    constexpr int kPins = 4;
    for (int pin = 0; pin < kPins; ++pin) {
        const int top = chip.top() + 3 + pin * 4;
        shapes::outlinedBox(p, QRect(chip.left() - kPinLength + 1, top, kPinLength, kPinHeight), 0,
                            kSteelLight, kInk);
        shapes::outlinedBox(p, QRect(chip.right(), top, kPinLength, kPinHeight), 0, kSteelLight,
                            kInk);
    }
    shapes::outlinedBox(p, chip, 1.5, kSteelDark, kInk);
    shapes::pixels(p, QRect(chip.left() + 2, chip.bottom() - 3, 2, 2), kSteelLight);

    const QPainterPath arrow = shapes::downArrow(16.5, 1.5, 25.5, 6.0, 15.0);
    // a white rim where the arrow lies on the dark chip, so the two stay apart
    p.save();
    p.setClipRect(chip, Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(arrow);
    p.restore();
    shapes::outlinedPath(p, arrow, kGreen, kGreenDark);
    shapes::pixels(p, QRect(15, 3, 1, 12), kGreenLight);
}

// A blue disc with a white "i".
void about(QPainter& p) {
    const QPointF centre(16.5, 16.5);
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(kBlue);
    p.drawEllipse(centre, 15.0, 15.0);
    p.setPen(QPen(kBlueLight, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.0, 4.0, 25.0, 25.0), 100 * 16, 70 * 16);

    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(16.5, 9.0), 2.6, 2.6);
    shapes::pixels(p, QRect(15, 13, 3, 11), kWhite);
    shapes::pixels(p, QRect(13, 13, 2, 2), kWhite);
    shapes::pixels(p, QRect(13, 23, 7, 2), kWhite);
}

}  // namespace

QImage toolbarStrip() {
    return shapes::painted(QSize(kSide * kButtons, kSide), [](QPainter& p) {
        void (*const buttons[kButtons])(QPainter&) = {link, breakConnection, update, about};
        for (int i = 0; i < kButtons; ++i) {
            p.save();
            p.setClipRect(QRect(i * kSide, 0, kSide, kSide));
            p.translate(i * kSide, 0);
            buttons[i](p);
            p.restore();
        }
    });
}

}  // namespace pictures

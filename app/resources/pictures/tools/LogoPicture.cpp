// The About box logo: the word "Velnor" in a bold pixel face of its own, an orbit that sweeps
// under the word and up to a small satellite at the top right. The letters are drawn from the
// pixel patterns below rather than from a font, so the picture comes out the same on every
// machine and stays sharp at its small size.
#include <QPainter>
#include <QPen>
#include <array>
#include <string_view>

#include "Palette.h"
#include "Pictures.h"
#include "Shapes.h"

namespace pictures {
namespace {

using namespace palette;

const QSize kLogoSize(49, 20);
constexpr int kGlyphRows = 10;
constexpr int kTextLeft = 1;
constexpr int kTextTop = 5;
constexpr int kLetterGap = 1;

// '#' is ink; every row of a glyph has the glyph's width.
using Glyph = std::array<std::string_view, kGlyphRows>;

constexpr Glyph kV = {
    "##...##", "##...##", "##...##", "##...##", ".##.##.",
    ".##.##.", ".##.##.", "..###..", "..###..", "...#...",
};
constexpr Glyph kE = {
    "......", "......", "......", ".####.", "##..##",
    "######", "##....", "##....", "##..##", ".####.",
};
constexpr Glyph kL = {
    "##", "##", "##", "##", "##", "##", "##", "##", "##", "##",
};
constexpr Glyph kN = {
    "......", "......", "......", "##.##.", "######",
    "##..##", "##..##", "##..##", "##..##", "##..##",
};
constexpr Glyph kO = {
    "......", "......", "......", ".####.", "##..##",
    "##..##", "##..##", "##..##", "##..##", ".####.",
};
constexpr Glyph kR = {
    ".....", ".....", ".....", "##.##", "#####", "###..", "##...", "##...", "##...", "##...",
};
constexpr std::array<const Glyph*, 6> kWord = {&kV, &kE, &kL, &kN, &kO, &kR};

// Draws the word and returns the column after its last letter.
int drawWord(QPainter& p, int left, int top) {
    int x = left;
    for (const Glyph* glyph : kWord) {
        const int width = static_cast<int>((*glyph)[0].size());
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int column = 0; column < width; ++column) {
                if ((*glyph)[row][column] == '#') {
                    shapes::pixels(p, QRect(x + column, top + row, 1, 1), kBlueDark);
                }
            }
        }
        x += width + kLetterGap;
    }
    return x;
}

// A satellite seen from the side: a small amber body between two blue solar panels, tilted.
void drawSatellite(QPainter& p, QPointF centre) {
    p.save();
    p.translate(centre);
    p.rotate(-35.0);
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(kBlue);
    p.drawRect(QRectF(-6.0, -1.5, 4.0, 3.0));
    p.drawRect(QRectF(2.0, -1.5, 4.0, 3.0));
    p.setBrush(kAmber);
    p.drawRect(QRectF(-2.0, -2.0, 4.0, 4.0));
    p.restore();
}

}  // namespace

QImage logo() {
    return shapes::painted(kLogoSize, [](QPainter& p) {
        // The orbit: from the lower left under the word, rising to the satellite.
        QPainterPath orbit;
        orbit.moveTo(2.0, 17.5);
        orbit.cubicTo(22.0, 20.0, 41.0, 18.5, 43.0, 8.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kTeal, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(orbit);

        drawWord(p, kTextLeft, kTextTop);
        drawSatellite(p, QPointF(43.5, 5.0));
    });
}

}  // namespace pictures

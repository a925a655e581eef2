// The three menu pictures, drawn pixel by pixel at their own small sizes: scaled-down toolbar
// images would blur into grey. They repeat the toolbar's shapes and colours (blue plug, steel
// socket, red break, blue "i" disc).
#include <QPainter>
#include <QPen>

#include "Palette.h"
#include "Pictures.h"
#include "Shapes.h"

namespace pictures {
namespace {

using namespace palette;

const QSize kConnectorSize(13, 11);
const QSize kAboutSize(10, 13);

constexpr int kBodyTop = 2;
constexpr int kBodyHeight = 7;
constexpr int kCableRow = 5;
constexpr int kUpperProngRow = 4;
constexpr int kLowerProngRow = 6;

void plug(QPainter& p, int left, int width, int prongLength) {
    shapes::pixels(p, QRect(left + width, kUpperProngRow, prongLength, 1), kSteelDark);
    shapes::pixels(p, QRect(left + width, kLowerProngRow, prongLength, 1), kSteelDark);
    shapes::outlinedBox(p, QRect(left, kBodyTop, width, kBodyHeight), 0, kBlue, kInk);
}

void socket(QPainter& p, int left, int width) {
    shapes::outlinedBox(p, QRect(left, kBodyTop, width, kBodyHeight), 0, kSteel, kInk);
}

void cable(QPainter& p, int left, int length) {
    shapes::pixels(p, QRect(left, kCableRow, length, 1), kInk);
}

}  // namespace

QImage menuLink() {
    return shapes::painted(kConnectorSize, [](QPainter& p) {
        cable(p, 0, 1);
        plug(p, 1, 4, 2);
        socket(p, 7, 5);
        cable(p, 12, 1);
    });
}

QImage menuBreak() {
    return shapes::painted(kConnectorSize, [](QPainter& p) {
        plug(p, 0, 4, 2);
        socket(p, 9, 4);
        // the red spark, one run of pixels per row
        constexpr struct {
            int row;
            int left;
            int width;
        } kBolt[] = {{0, 8, 1}, {1, 8, 1}, {2, 7, 1}, {3, 7, 1}, {4, 6, 1}, {5, 6, 3},
                     {6, 8, 1}, {7, 7, 1}, {8, 7, 1}, {9, 6, 1}, {10, 6, 1}};
        for (const auto& run : kBolt) {
            shapes::pixels(p, QRect(run.left, run.row, run.width, 1), kRed);
        }
    });
}

QImage menuAbout() {
    return shapes::painted(kAboutSize, [](QPainter& p) {
        p.setPen(QPen(kBlueDark, 1.0));
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(5.0, 6.5), 4.5, 4.5);
        shapes::pixels(p, QRect(4, 3, 2, 2), kWhite);
        shapes::pixels(p, QRect(4, 6, 2, 4), kWhite);
    });
}

}  // namespace pictures

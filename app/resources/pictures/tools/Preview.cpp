#include "Preview.h"

#include <QPainter>

namespace preview {

QImage enlarged(const QImage& picture, int factor) {
    QImage out(picture.size() * factor, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // checker squares of one source pixel each, so pixel borders are visible too
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool light = (x + y) % 2 == 0;
            p.fillRect(x * factor, y * factor, factor, factor,
                       light ? QColor(0xE8, 0xE8, 0xE8) : QColor(0xD0, 0xD0, 0xD0));
        }
    }
    p.drawImage(out.rect(),
                picture.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    p.end();
    return out;
}

}  // namespace preview

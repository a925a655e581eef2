#pragma once

#include <QImage>

namespace preview {

// An enlarged copy of `picture` for looking at: every pixel becomes a `factor` x `factor`
// square, over a grey checkerboard that shows where the picture is transparent.
QImage enlarged(const QImage& picture, int factor);

}  // namespace preview

// velnor-draw-pictures OUTPUT_FOLDER [--preview PREVIEW_FOLDER]
//
// Writes the program's pictures as PNG files into OUTPUT_FOLDER (normally the folder above this
// one). With --preview it also writes 8x enlarged copies over a checkerboard into
// PREVIEW_FOLDER, for looking at the pixels; those copies do not belong in the repository.
// Needs no display: only QImage and QPainter are used.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <vector>

#include "Pictures.h"
#include "Preview.h"

namespace {

constexpr int kPreviewFactor = 8;

struct Output {
    const char* fileName;
    QImage image;
};

bool save(const QImage& image, const QString& path) {
    // Straight (not premultiplied) alpha is what PNG stores; converting first keeps the file
    // identical from run to run.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "velnor-draw-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%d x %d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: velnor-draw-pictures OUTPUT_FOLDER [--preview PREVIEW_FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && QString::fromLocal8Bit(argv[2]) == "--preview")) {
        return usage();
    }
    const QDir outputFolder(QString::fromLocal8Bit(argv[1]));
    if (!outputFolder.exists()) {
        std::fprintf(stderr, "velnor-draw-pictures: no such folder: %s\n", argv[1]);
        return 1;
    }
    QDir previewFolder;
    const bool withPreview = argc == 4;
    if (withPreview) {
        previewFolder.setPath(QString::fromLocal8Bit(argv[3]));
        if (!previewFolder.mkpath(".")) {
            std::fprintf(stderr, "velnor-draw-pictures: cannot create folder: %s\n", argv[3]);
            return 1;
        }
    }

    const std::vector<Output> outputs = {
        {"icon_128_16.png", pictures::icon(16)},   {"icon_128_32.png", pictures::icon(32)},
        {"icon_128_48.png", pictures::icon(48)},   {"toolbar_128.png", pictures::toolbarStrip()},
        {"bitmap_162.png", pictures::menuLink()},  {"bitmap_164.png", pictures::menuBreak()},
        {"bitmap_165.png", pictures::menuAbout()}, {"bitmap_153.png", pictures::logo()},
    };

    bool ok = true;
    for (const Output& out : outputs) {
        ok = save(out.image, outputFolder.filePath(out.fileName)) && ok;
        if (withPreview) {
            ok = save(preview::enlarged(out.image, kPreviewFactor),
                      previewFolder.filePath(out.fileName)) &&
                 ok;
        }
    }
    return ok ? 0 : 1;
}

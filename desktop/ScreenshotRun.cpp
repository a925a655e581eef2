/*
 * Checks the arguments and sets up the environment and output folder for a screenshot run.
 */
#include "desktop/ScreenshotRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>

std::optional<ScreenshotRun> PrepareScreenshotRun(int argc, char* argv[], const char* program,
                                                  const QTemporaryDir& settings) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [--chinese]\n", program);
        return std::nullopt;
    }
    ScreenshotRun run{QString::fromLocal8Bit(argv[1]),
                      argc > 2 && QByteArray(argv[2]) == "--chinese"};
    // Qt reads these variables while the application object is constructed, so they must be set
    // before that.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QDir().mkpath(run.folder);
    return run;
}

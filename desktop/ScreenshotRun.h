#pragma once
// What both screenshot tools do before they make their application: read their arguments
// (`<output folder> [--chinese]`), give the run settings of its own in a temporary folder (no
// operator's settings are read or changed), draw offscreen unless a platform was chosen, and
// make the output folder.

#include <QString>
#include <QTemporaryDir>
#include <optional>

struct ScreenshotRun {
    QString folder;
    bool chinese = false;
};

// None, after the usage line for `program` on stderr, when the output folder is missing.
std::optional<ScreenshotRun> PrepareScreenshotRun(int argc, char* argv[], const char* program,
                                                  const QTemporaryDir& settings);

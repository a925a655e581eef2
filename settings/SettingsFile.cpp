#include "settings/SettingsFile.h"

#include <sys/stat.h>

#include <QStandardPaths>
#include <cstdint>

#include "serial/FileKind.h"

namespace {

// A settings file holds a few short lines; a megabyte is far more than any real one.
constexpr std::uint64_t kSettingsFileLimit = 1024 * 1024;

}  // namespace

QString SettingsFilePath(const QString& organisation, const QString& application) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return application.isEmpty() ? folder + QLatin1Char('/') + organisation + QLatin1String(".conf")
                                 : folder + QLatin1Char('/') + organisation + QLatin1Char('/') +
                                       application + QLatin1String(".conf");
}

std::string SettingsFileProblem(const QString& path) {
    struct stat status {};
    if (stat(path.toLocal8Bit().constData(), &status) != 0) {
        return {};  // absent (or unreachable): the store makes no more of it than of a new file
    }
    if (!S_ISREG(status.st_mode)) {
        return NotARegularFile(status.st_mode);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kSettingsFileLimit) {
        return "has " + std::to_string(size) + " bytes, more than the " +
               std::to_string(kSettingsFileLimit) + " a settings file may have";
    }
    return {};
}

/*
 * Builds the version texts from two build-time macros; an empty commit drops the git suffix, and
 * only the --version line ends in a newline.
 */
#include "version/Version.h"

#include "VelnorVersionInfo.h"

std::string VelnorVersion() {
    const std::string commit = VELNOR_COMMIT;
    if (commit.empty()) {
        return VELNOR_PROJECT_VERSION;
    }
    return std::string(VELNOR_PROJECT_VERSION) + " (git " + commit + ")";
}

std::string VelnorProjectVersion() {
    return VELNOR_PROJECT_VERSION;
}

std::string VelnorCommit() {
    return VELNOR_COMMIT;
}

std::string VelnorVersionLine(const std::string& programName) {
    return programName + " " + VelnorVersion() + "\n";
}

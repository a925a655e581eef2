#include "cli/ports/PortWords.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "cli/output/TerminalText.h"
#include "serial/ComRange.h"

namespace {}  // namespace

void WritePortWords(const CPortMap& map, const DeviceExists& exists, std::ostream& out) {
    const bool fixedTable = map.UsesFixedTable();
    std::vector<std::string> paths;
    for (int number = kLowestComNumber; number <= kHighestComNumber; ++number) {
        const std::optional<std::string> path = map.DevicePath(number);
        if (!path || (fixedTable && !exists(*path))) {
            continue;
        }
        out << "COM" << number << '\n';
        // A path with a control byte is no word: a line break would split it into two
        // candidates, and the terminal would obey the rest. Its COM name is offered instead.
        if (!fixedTable && PrintableText(*path) == *path &&
            std::find(paths.begin(), paths.end(), *path) == paths.end()) {
            paths.push_back(*path);
        }
    }
    for (const std::string& path : paths) {
        out << path << '\n';
    }
}

bool DeviceExistsOnDisk(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

#include "cli/SameDevice.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <utility>

#include "cli/TerminalText.h"

namespace {

// What a device is: the device number for device files (whose inode differs per mount of
// /dev, while the number is the driver's own), the file's identity for anything else.
using DeviceIdentity = std::pair<dev_t, ino_t>;

std::optional<DeviceIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return DeviceIdentity{status.st_rdev, 0};
    }
    return DeviceIdentity{status.st_dev, status.st_ino};
}

std::string Label(const ResolvedPort& port) {
    return port.name == port.device
               ? PrintableText(port.name)
               : PrintableText(port.name) + " (" + PrintableText(port.device) + ")";
}

}  // namespace

std::string FindSharedDevice(const std::vector<ResolvedPort>& ports) {
    std::map<DeviceIdentity, const ResolvedPort*> seen;
    for (const ResolvedPort& port : ports) {
        const std::optional<DeviceIdentity> identity = IdentityOf(port.device);
        if (!identity) {
            continue;
        }
        const auto [first, inserted] = seen.emplace(*identity, &port);
        if (!inserted) {
            return Label(*first->second) + " and " + Label(port) +
                   " lead to the same device; name each device once";
        }
    }
    return {};
}

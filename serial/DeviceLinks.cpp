#include "serial/DeviceLinks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The kernel gives up on a path after 40 links; so do we.
constexpr int kLinkStepLimit = 40;

constexpr char kByIdFolder[] = "/dev/serial/by-id";
constexpr char kByPathFolder[] = "/dev/serial/by-path";

}  // namespace

std::string ResolveDevicePath(const std::string& path, const SystemView& system) {
    fs::path current = fs::path(path).lexically_normal();
    for (int step = 0; step < kLinkStepLimit; ++step) {
        std::error_code error;
        const fs::path onDisk = system.OnDisk(current.string());
        if (!fs::is_symlink(fs::symlink_status(onDisk, error)) || error) {
            break;
        }
        const fs::path target = fs::read_symlink(onDisk, error);
        if (error) {
            break;
        }
        // Targets are taken by name, not on disk, so that an absolute target in a fixture names
        // the device as the real system would (/dev/ttyUSB0), not the fixture's host file.
        current = target.is_absolute() ? target.lexically_normal()
                                       : (current.parent_path() / target).lexically_normal();
    }
    return current.string();
}

namespace {

// The links in `folder` that resolve to device, sorted.
std::vector<std::string> LinksTo(const char* folder, const std::string& device,
                                 const SystemView& system) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(system.OnDisk(folder), error);
    if (error) {
        return names;
    }
    // Increments take the error code, so a folder that changes meanwhile ends the walk quietly.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = std::string(folder) + "/" + entries->path().filename().string();
        if (ResolveDevicePath(name, system) == device) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ByIdNames(const std::string& device, const SystemView& system) {
    return LinksTo(kByIdFolder, device, system);
}

std::vector<std::string> ByPathNames(const std::string& device, const SystemView& system) {
    return LinksTo(kByPathFolder, device, system);
}

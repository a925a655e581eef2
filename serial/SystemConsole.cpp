/*
 * Reads the kernel's list of active consoles afresh for each question and compares the device with
 * it both as named and with links resolved, so an alias of a console is recognised too.
 */
#include "serial/SystemConsole.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "serial/DeviceLinks.h"

std::vector<std::string> SystemConsoleDevices(const SystemView& system) {
    std::ifstream file(system.sysfsRoot + "/class/tty/console/active");
    std::vector<std::string> devices;
    std::string name;
    // An unreadable file fails the first extraction and leaves the list empty. An extracted name
    // has at least one character, which front() relies on.
    while (file >> name) {
        // A name is a device below /dev: never a path of its own that could lead elsewhere.
        if (name.find("..") == std::string::npos && name.front() != '/') {
            devices.push_back("/dev/" + name);
        }
    }
    return devices;
}

bool IsSystemConsole(const std::string& device, const SystemView& system) {
    if (device.empty() || device.front() != '/') {
        return false;
    }
    const std::vector<std::string> consoles = SystemConsoleDevices(system);
    if (consoles.empty()) {
        return false;
    }
    const std::string resolved = ResolveDevicePath(device, system);
    return std::any_of(consoles.begin(), consoles.end(), [&](const std::string& console) {
        return console == device || console == resolved ||
               ResolveDevicePath(console, system) == resolved;
    });
}

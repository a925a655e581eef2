/*
 * Collects what sysfs knows about a tty: its driver, the USB device above it, its latency timer
 * and whether a built-in port has hardware. ReadTtySysfsInfo resolves the class entry's device
 * link and hands that folder to FindUsbDevice, which climbs the device tree. Each fact is read on
 * its own, so a missing file leaves one field empty and does not stop the rest.
 */
#include "serial/ports/SysfsTtyInfo.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// USB devices sit a few folders above their tty in the device tree (device, interface, port,
// tty); this bounds the walk up.
constexpr int kUsbSearchDepth = 6;

// The first line of a sysfs attribute, without its line end; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The whole text must be one number that fits an int: "16" gives 16, while "16ms", an empty line
// or an overflow gives nullopt.
std::optional<int> ReadNumber(const fs::path& file) {
    const std::optional<std::string> text = ReadAttribute(file);
    if (!text) {
        return std::nullopt;
    }
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, failure] = std::from_chars(text->data(), end, value);
    if (failure != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<UsbDetails> FindUsbDevice(const fs::path& deviceFolder, const fs::path& devicesRoot) {
    fs::path folder = deviceFolder;
    // Looks in the start folder and at most five above it. From .../1-2/1-2:1.0/ttyUSB0, idVendor
    // turns up at level 2, in 1-2. The other attributes are optional and become empty strings when
    // missing.
    for (int level = 0; level < kUsbSearchDepth; ++level) {
        std::error_code error;
        if (fs::exists(folder / "idVendor", error)) {
            UsbDetails usb;
            usb.vendorId = ReadAttribute(folder / "idVendor").value_or("");
            usb.productId = ReadAttribute(folder / "idProduct").value_or("");
            usb.manufacturer = ReadAttribute(folder / "manufacturer").value_or("");
            usb.product = ReadAttribute(folder / "product").value_or("");
            usb.serialNumber = ReadAttribute(folder / "serial").value_or("");
            return usb;
        }
        // The devices root ends the walk, and so does a folder that is its own parent, as "/" is.
        if (folder == devicesRoot || !folder.has_parent_path() || folder.parent_path() == folder) {
            break;
        }
        folder = folder.parent_path();
    }
    return std::nullopt;
}

}  // namespace

TtySysfsInfo ReadTtySysfsInfo(const std::string& sysfsRoot, const std::string& ttyName) {
    TtySysfsInfo info;
    // These names would lead to the class folders themselves instead of a tty's entry.
    if (ttyName.empty() || ttyName == "." || ttyName == "..") {
        return info;
    }
    const fs::path root(sysfsRoot);
    const fs::path classEntry = root / "class" / "tty" / ttyName;
    std::error_code error;
    // A built-in UART port without hardware behind it reports type 0 (unknown).
    if (const std::optional<int> type = ReadNumber(classEntry / "type"); type && *type == 0) {
        info.noHardware = true;
    }
    const fs::path deviceFolder = fs::canonical(classEntry / "device", error);
    if (!error) {
        // The driver entry is a link; the last part of its target is the driver's name, such as
        // ftdi_sio. Without one, the USB search still goes ahead.
        const fs::path driver = fs::canonical(deviceFolder / "driver", error);
        if (!error) {
            info.driver = driver.filename().string();
        }
        std::error_code rootError;
        const fs::path devicesRoot = fs::canonical(root / "devices", rootError);
        // If the devices root cannot be resolved, "/" takes its place and the depth limit still
        // bounds the climb.
        info.usb = FindUsbDevice(deviceFolder, rootError ? fs::path("/") : devicesRoot);
        if (info.usb) {
            info.usb->driver = info.driver;
        }
    }
    // Found by tty name under the usb-serial bus, so it does not need the device link to have
    // resolved.
    info.latencyTimerMs =
        ReadNumber(root / "bus" / "usb-serial" / "devices" / ttyName / "latency_timer");
    return info;
}

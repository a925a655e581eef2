/*
 * Makes the text of a udev rule that gives a serial port a fixed name, or a sentence saying why it
 * cannot. ReadSlotIdentity gathers the facts from links, sysfs and stat; MakeSlotRule then works
 * on that identity alone and reads nothing more. It matches on the USB serial number when asked
 * to, and otherwise on the by-path name or, for a built-in port, the kernel name. Each value that
 * goes into a match has passed IsRuleValue, except an empty port number. Callers tell success from
 * failure by which of the SlotRule's two strings is filled.
 */
#include "serial/ports/SlotRule.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "serial/DeviceLinks.h"

namespace fs = std::filesystem;

namespace {

constexpr char kByPathFolder[] = "/dev/serial/by-path";
constexpr std::size_t kSlotNameLimit = 64;
// The interface folder lies at most this far above the tty's device folder.
constexpr int kInterfaceSearchDepth = 3;

// Letters, digits and the marks udev's own names use: nothing that could end a quoted value or
// start a new one.
bool IsRuleValue(const std::string& text) {
    // all_of is true for an empty string, so emptiness is refused apart. The ranges are spelled
    // out so that the answer does not depend on the locale.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == ':' || c == '+';
    });
}

// An unreadable file and an empty first line both give an empty string, which callers take as
// unknown.
std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// Climbs from the tty's device folder and takes the nearest bInterfaceNumber. For a USB serial
// adapter the start may be .../1-2/1-2:1.0/ttyUSB0, and the file is found one level up, in
// 1-2:1.0. A device link that does not resolve skips the loop and gives an empty string.
std::string FindInterfaceNumber(const std::string& sysfsRoot, const std::string& kernelName) {
    std::error_code error;
    fs::path folder =
        fs::canonical(fs::path(sysfsRoot) / "class" / "tty" / kernelName / "device", error);
    for (int level = 0; !error && level < kInterfaceSearchDepth; ++level) {
        if (fs::exists(folder / "bInterfaceNumber", error)) {
            return ReadFirstLine(folder / "bInterfaceNumber");
        }
        folder = folder.parent_path();
    }
    return {};
}

// Finds the link by going through the folder and resolving each entry until it equals device, so
// device must itself be fully resolved. A missing folder counts as no name.
std::string ByPathName(const std::string& device, const SystemView& system) {
    std::error_code error;
    fs::directory_iterator entries(system.OnDisk(kByPathFolder), error);
    std::vector<std::string> names;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (ResolveDevicePath(std::string(kByPathFolder) + "/" + name, system) == device) {
            names.push_back(name);
        }
    }
    // Several links may lead to one device; sorting makes the choice independent of the order in
    // which the folder is listed.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

// "ID_PATH-portN" splits into the path and N; a name without a port keeps the port empty.
std::pair<std::string, std::string> SplitPort(const std::string& byPath) {
    // The last "-port" counts, and only with nothing but digits after it:
    // "pci-0000:00:14.0-usb-0:2:1.0-port0" gives the path up to "1.0" and the port "0". A name
    // ending in "-port" or "-portA" stays whole.
    const std::size_t at = byPath.rfind("-port");
    if (at == std::string::npos || at + 5 == byPath.size()) {
        return {byPath, {}};
    }
    const std::string digits = byPath.substr(at + 5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {byPath, {}};
    }
    return {byPath.substr(0, at), digits};
}

// Why a path that is no port of the computer's hardware gets no rule: what it is, and what to
// name instead.
std::string NotAHardwarePort(const SlotIdentity& identity) {
    const std::string instead = "; name the adapter's device, such as /dev/ttyUSB0";
    const std::string& device = identity.device;
    // The stat error is dealt with before the mode, since the type bits mean something only when
    // the stat worked.
    if (identity.statError == ENOENT || identity.statError == ENOTDIR) {
        return device +
               ": no such device; plug the adapter in, or name its device, such as "
               "/dev/ttyUSB0 (velnor ports lists the ports)";
    }
    if (identity.statError != 0) {
        return device + " cannot be looked at (" + std::strerror(identity.statError) + ")" +
               instead;
    }
    const char* what = nullptr;
    if (S_ISFIFO(identity.mode)) {
        what = "a named pipe";
    } else if (S_ISREG(identity.mode)) {
        what = "a regular file";
    } else if (S_ISDIR(identity.mode)) {
        what = "a folder";
    } else if (S_ISBLK(identity.mode)) {
        what = "a block device (a disk)";
    } else if (S_ISSOCK(identity.mode)) {
        what = "a socket";
    } else if (!S_ISCHR(identity.mode)) {
        // From here on the path is a character device. Pseudo-terminals are tested before the
        // terminal flag, because ptmx can have a tty class entry too. /dev/null passes both tests
        // and ends in the last branch.
        what = "no device";
    } else if (device.rfind("/dev/pts/", 0) == 0 || identity.kernelName == "ptmx") {
        return device +
               " is no serial port of this computer's hardware (a pseudo-terminal has no place)" +
               instead;
    } else if (identity.terminal) {
        return device +
               " is a terminal of the system with no serial port behind it (a console or a "
               "virtual terminal)" +
               instead;
    } else {
        what = "a character device that is not a terminal";
    }
    return device + " is " + what + ", not a serial port" + instead;
}

std::string Quoted(const std::string& key, const std::string& value) {
    return key + "==\"" + value + "\"";
}

}  // namespace

// The steps build on each other: the kernel name leads to the sysfs entries, and the interface
// number is looked up only once the device is known to be on USB. Nothing is refused here; what
// cannot be read stays empty or false, and MakeSlotRule decides what that means.
SlotIdentity ReadSlotIdentity(const std::string& device, const SystemView& system) {
    SlotIdentity identity;
    identity.device = device;
    const std::size_t slash = device.rfind('/');
    // "/dev/ttyUSB0" gives "ttyUSB0" and "/dev/pts/3" gives "3"; a path without a slash is taken
    // whole.
    identity.kernelName = slash == std::string::npos ? device : device.substr(slash + 1);
    identity.byPath = ByPathName(device, system);
    std::error_code error;
    identity.hardware =
        !identity.kernelName.empty() &&
        fs::exists(fs::path(system.sysfsRoot) / "class" / "tty" / identity.kernelName / "device",
                   error);
    // With an empty name the path would be the tty class folder itself, which exists, so the name
    // is tested first. A console such as tty1 has this entry but no device link: terminal is true,
    // hardware false.
    identity.terminal =
        !identity.kernelName.empty() &&
        fs::exists(fs::path(system.sysfsRoot) / "class" / "tty" / identity.kernelName, error);
    DeviceStat node;
    identity.statError = system.statDevice(device, node);
    identity.mode = node.mode;
    identity.usb = ReadTtySysfsInfo(system.sysfsRoot, identity.kernelName).usb;
    if (identity.usb) {
        identity.interfaceNumber = FindInterfaceNumber(system.sysfsRoot, identity.kernelName);
    }
    return identity;
}

// IsRuleValue must come before front(), which may not be called on an empty string. It lets ':'
// and '+' through for udev's own names, so they are ruled out here. A slash never passes, which
// keeps the link directly under /dev/velnor.
bool IsSlotName(const std::string& name) {
    return name.size() <= kSlotNameLimit && IsRuleValue(name) &&
           name.find(':') == std::string::npos && name.find('+') == std::string::npos &&
           name.front() != '.' && name.front() != '-' && name.front() != '_';
}

// The order of the branches matters: a by-path name wins over the kernel name, and a USB device
// without one is refused before the built-in case, because ttyUSB numbers follow the order of
// plugging in.
SlotRule MakeSlotRule(const SlotIdentity& identity, const std::string& slot, SlotMatch match) {
    // The path is written into the rule's comment: a line break there would start a rule.
    if (std::any_of(identity.device.begin(), identity.device.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return {{}, "the device's path holds control characters; name the device by another path"};
    }
    if (!IsSlotName(slot)) {
        return {{},
                "the slot name must be 1 to 64 letters, digits, '.', '_' or '-', beginning with a "
                "letter or a digit"};
    }
    std::string matches;
    std::string where;
    if (match == SlotMatch::SerialNumber) {
        if (!identity.usb || identity.usb->serialNumber.empty()) {
            return {{},
                    identity.device +
                        " reports no USB serial number; name its place instead (leave out "
                        "--by-serial)"};
        }
        const UsbDetails& usb = *identity.usb;
        // An unknown interface number is allowed and just left out of the match, so it is checked
        // only when present; IsRuleValue would refuse the empty string.
        if (!IsRuleValue(usb.vendorId) || !IsRuleValue(usb.productId) ||
            !IsRuleValue(usb.serialNumber) ||
            (!identity.interfaceNumber.empty() && !IsRuleValue(identity.interfaceNumber))) {
            return {{},
                    identity.device +
                        " reports a USB identity with characters a rule cannot hold; name its "
                        "place instead (leave out --by-serial)"};
        }
        matches = Quoted("ENV{ID_VENDOR_ID}", usb.vendorId) + ", " +
                  Quoted("ENV{ID_MODEL_ID}", usb.productId) + ", " +
                  Quoted("ENV{ID_SERIAL_SHORT}", usb.serialNumber);
        // The ports of a multi-port adapter share vendor, product and serial number; the
        // interface, "00" or "01", tells them apart.
        if (!identity.interfaceNumber.empty()) {
            matches += ", " + Quoted("ENV{ID_USB_INTERFACE_NUM}", identity.interfaceNumber);
        }
        where = "the USB adapter " + usb.vendorId + ":" + usb.productId + " with serial number " +
                usb.serialNumber + ", wherever it is plugged in";
    } else if (!identity.byPath.empty()) {
        if (!IsRuleValue(identity.byPath)) {
            return {{}, identity.device + "'s place has characters a rule cannot hold"};
        }
        const auto [path, port] = SplitPort(identity.byPath);
        // An empty port is still written, as a comparison with "", which udev matches when the
        // property is not set.
        matches = Quoted("ENV{ID_PATH}", path) + ", " + Quoted("ENV{.ID_PORT}", port);
        where = std::string("the place ") + kByPathFolder + "/" + identity.byPath;
    } else if (identity.usb) {
        return {{},
                identity.device +
                    " is on USB but udev gave it no /dev/serial/by-path name; match the adapter "
                    "instead (--by-serial)"};
    } else if (!identity.hardware) {
        return {{}, NotAHardwarePort(identity)};
    } else {
        if (!IsRuleValue(identity.kernelName)) {
            return {{}, identity.device + " has a name a rule cannot hold"};
        }
        // A built-in UART keeps its kernel name at every boot: the name is its place.
        matches = Quoted("KERNEL", identity.kernelName);
        where = "the built-in port " + identity.kernelName;
    }
    // The result is two comment lines and one rule line. The file's number 70 matters: ID_PATH and
    // .ID_PORT are set by udev's 60-serial.rules, and the uaccess tag must be there before
    // 73-seat-late.rules acts on it.
    SlotRule rule;
    rule.text = "# Velnor Update slot " + slot + ": " + where + " (now " + identity.device +
                ").\n"
                "# Save as /etc/udev/rules.d/70-velnor-" +
                slot +
                ".rules, then: sudo udevadm control --reload && sudo udevadm trigger "
                "--subsystem-match=tty\n"
                "SUBSYSTEM==\"tty\", " +
                matches + ", SYMLINK+=\"velnor/" + slot +
                "\", GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\", "
                "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
    return rule;
}

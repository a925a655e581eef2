/*
 * Turns the port names of a command line into pairs of COM number and device path, and installs
 * them in the process port map. ReadPortsGroup supplies the configured entries, ResolvePorts
 * applies them to the names, and ApplyResolvedPorts publishes the result. Resolving takes two
 * passes: names with a number of their own settle first, then the rest receive free numbers, so a
 * path without a number cannot take one that a later name needs. The first fault ends the work and
 * leaves a partial port list, so `error` has to be checked before `ports` is used.
 */
#include "cli/PortNames.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QString>

#include <optional>
#include <set>

#include "serial/PortMap.h"

namespace {

constexpr int kLowestComNumber = 1;
constexpr int kHighestComNumber = 255;

// Gives nullopt for anything that is not a COM name, which lets the caller try the name as a path.
// The length limit leaves one to three digits, so the sum cannot overflow.
std::optional<int> ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // Clearing bit 0x20 folds ASCII lower case to upper: 'c' (0x63) becomes 'C' (0x43).
        if ((name[i] & ~0x20) != "COM"[i]) {
            return std::nullopt;
        }
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + (name[i] - '0');
    }
    // A leading zero is refused, so a port has one number spelling: "COM07" is not COM7. "COM256"
    // fails on the upper bound.
    if (name[3] == '0' || number < kLowestComNumber || number > kHighestComNumber) {
        return std::nullopt;
    }
    return number;
}

std::string ListOf(const std::map<int, std::string>& configured) {
    std::string text;
    for (const auto& [number, path] : configured) {
        text += (text.empty() ? "COM" : ", COM") + std::to_string(number);
    }
    return text;
}

}  // namespace

PortResolution ResolvePorts(const std::vector<std::string>& names,
                            const std::map<int, std::string>& configured) {
    CPortMap map;
    if (configured.empty()) {
        map.UseFixedTable();
    } else {
        map.SetConfigured(configured);
    }
    CPortMap fixedTable;
    PortResolution resolution;
    std::set<int> taken;
    std::set<std::string> devices;
    // Indexes rather than pointers, since the vector may move its elements as it grows.
    std::vector<std::size_t> needNumber;
    for (const std::string& name : names) {
        ResolvedPort port{name, 0, {}};
        if (const std::optional<int> comNumber = ComNumber(name)) {
            const std::optional<std::string> path = map.DevicePath(*comNumber);
            if (!path) {
                resolution.error =
                    configured.empty()
                        ? "unknown port " + name +
                              ": the fixed table has devices for COM1 to COM160 only; map it in "
                              "the Ports group of Dovrel.conf or name the device path"
                        : "unknown port " + name + ": the Ports group of Dovrel.conf lists only " +
                              ListOf(configured) + "; add COM" + std::to_string(*comNumber) +
                              "=/dev/... there or name the device path";
                return resolution;
            }
            port.comNumber = *comNumber;
            port.device = *path;
        } else if (!name.empty() && name[0] == '/') {
            port.device = name;
            // The map runs in ascending order and the test for 0 keeps the first hit: a path
            // listed as both COM5 and COM9 gets COM5.
            for (const auto& [entry, path] : configured) {
                if (path == name && port.comNumber == 0) {
                    port.comNumber = entry;
                }
            }
            for (int entry = kLowestComNumber; port.comNumber == 0 && entry <= kHighestComNumber;
                 ++entry) {
                if (fixedTable.DevicePath(entry) == name) {
                    port.comNumber = entry;
                }
            }
        } else {
            resolution.error = "unknown port name \"" + name +
                               "\": name a COM port (COM1 to COM255) or a device path such as "
                               "/dev/ttyUSB0";
            return resolution;
        }
        // Compares resolved paths, so with COM3=/dev/ttyUSB0 the names "COM3" and "/dev/ttyUSB0"
        // count as one port. Only the spelling is compared; a symlink to the same device passes
        // here.
        if (!devices.insert(port.device).second) {
            resolution.error = "port " + name + " (" + port.device + ") is named twice";
            return resolution;
        }
        if (port.comNumber != 0 && !taken.insert(port.comNumber).second) {
            // Two different paths cannot share a number; the later one takes a free one.
            port.comNumber = 0;
        }
        if (port.comNumber == 0) {
            needNumber.push_back(resolution.ports.size());
        }
        resolution.ports.push_back(port);
    }
    // `next` need not go back, because `taken` only grows. Numbers in the Ports group are skipped
    // even if their port is not in this run: with COM1 and COM2 configured and 3 taken, the first
    // path waiting gets 4.
    int next = kLowestComNumber;
    for (const std::size_t index : needNumber) {
        while (next <= kHighestComNumber &&
               (taken.count(next) != 0 || configured.count(next) != 0)) {
            ++next;
        }
        if (next > kHighestComNumber) {
            resolution.error = "too many ports: at most 255 at once";
            return resolution;
        }
        taken.insert(next);
        resolution.ports[index].comNumber = next;
    }
    return resolution;
}

std::map<int, std::string> ReadPortsGroup(std::ostream& warnings) {
    // Upper case only, unlike the command line. "COM007" is read as 7, and of two spellings of one
    // number the one read later stays.
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]{1,3})$"));
    QSettings settings{QStringLiteral("Dovrel")};
    settings.beginGroup(QStringLiteral("Ports"));
    std::map<int, std::string> entries;
    for (const QString& name : settings.childKeys()) {
        const QRegularExpressionMatch match = comName.match(name);
        const QString path = settings.value(name).toString();
        // A key that does not match becomes 0, so the range test below rejects it too.
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number < kLowestComNumber || number > kHighestComNumber || path.isEmpty() ||
            !QDir::isAbsolutePath(path)) {
            warnings << "velnor: warning: " << settings.fileName().toStdString() << ": [Ports] "
                     << name.toStdString() << "=" << path.toStdString()
                     << " is passed over (COM1 to COM255 with an absolute device path)\n";
            continue;
        }
        entries[number] = path.toStdString();
    }
    return entries;
}

// Expects a list resolved without error: its numbers are then distinct and none is 0. Ports
// sharing a number would overwrite each other here.
void ApplyResolvedPorts(const std::vector<ResolvedPort>& ports) {
    std::map<int, std::string> entries;
    for (const ResolvedPort& port : ports) {
        entries[port.comNumber] = port.device;
    }
    CPortMap::Process().SetConfigured(std::move(entries));
}

/*
 * Turns the port names an operator typed into devices with COM numbers, using either the
 * configured Ports group or the fixed table. ReadPortsGroup supplies the configuration, and its
 * result keeps "no group" (nullopt) apart from "a group without entries" (an empty map), because
 * ResolvePorts picks the table by that difference. Resolving runs in two rounds: first each name
 * gets its device and, where one is known, its number; then the ports left without a number get
 * free ones.
 */
#include "portrun/PortNames.h"

#include <optional>
#include <set>
#include <sstream>

#include "serial/ComRange.h"
#include "serial/PortAddress.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"

namespace {


// Takes "COM" in any mix of cases and one to three digits. Nothing is returned for other names,
// which the caller then tries as a path or an address.
std::optional<int> ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, so "com3" matches
        // too.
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
    // A leading zero is refused, so "COM03" is not a second spelling of COM3.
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

// Three cases need different advice: no Ports group, so the fixed table applied; a group with no
// entry; and a group that lacks this number.
std::string UnknownComPort(const std::string& name, int comNumber,
                           const ConfiguredPorts& configured) {
    const std::string advice =
        "; add COM" + std::to_string(comNumber) + "=/dev/... there or name the device path";
    if (!configured) {
        return "unknown port " + name +
               ": the fixed table has devices for COM1 to COM160 only; map it in the Ports group "
               "of Dovrel.conf or name the device path";
    }
    if (configured->empty()) {
        return "unknown port " + name +
               ": the Ports group of Dovrel.conf has no valid entry (the warnings above say "
               "why)" +
               advice;
    }
    return "unknown port " + name + ": the Ports group of Dovrel.conf lists only " +
           ListOf(*configured) + advice;
}

}  // namespace

// Stops at the first bad name. Ports resolved before it stay in the result, possibly still
// numbered 0, so the error has to be looked at before the ports are used.
PortResolution ResolvePorts(const std::vector<std::string>& names,
                            const ConfiguredPorts& configured) {
    static const std::map<int, std::string> kNone;
    // The empty map is static because this reference may be bound to it for the whole call.
    const std::map<int, std::string>& entries = configured ? *configured : kNone;
    CPortMap map;
    if (configured) {
        map.SetConfigured(entries);
    } else {
        map.UseFixedTable();
    }
    // Kept apart from the map above, which may hold the configured entries: a typed path is looked
    // up here when no entry names it.
    CPortMap fixedTable;
    PortResolution resolution;
    std::set<int> taken;
    std::set<std::string> devices;
    std::vector<std::size_t> needNumber;
    for (const std::string& name : names) {
        ResolvedPort port{name, 0, {}};
        std::string why;
        if (const std::optional<int> comNumber = ComNumber(name)) {
            const std::optional<std::string> path = map.DevicePath(*comNumber);
            if (!path) {
                resolution.error = UnknownComPort(name, *comNumber, configured);
                return resolution;
            }
            port.comNumber = *comNumber;
            port.device = *path;
        } else if (const std::optional<PortAddress> address = PortAddress::Parse(name, &why);
                   address && address->kind() != PortAddress::Kind::ComNumber) {
            // A remote address is written back in its one spelling, so that the same server
            // port named twice is found.
            port.device = address->Text();
            port.byPath = true;
            for (const auto& [entry, path] : entries) {
                // Once a number is found it is kept, so if several entries share a path the lowest
                // number wins, the map being in ascending order.
                if (path == port.device && port.comNumber == 0) {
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
            resolution.error = "unknown port name \"" + name + "\": " + why;
            return resolution;
        }
        // Devices are compared, not names, so a COM name and the path it maps to count as the same
        // port given twice.
        if (!devices.insert(port.device).second) {
            resolution.error = "port " + name + " (" + port.device + ") is named twice";
            return resolution;
        }
        // Such a clash comes about when, say, the configuration maps COM1 to /dev/ttyUSB0 while
        // the fixed table gives COM1 to a path that is also named.
        if (port.comNumber != 0 && !taken.insert(port.comNumber).second) {
            // Two different paths cannot share a number; the later one takes a free one.
            port.comNumber = 0;
        }
        if (port.comNumber == 0) {
            // The index the port is about to get is stored, not a pointer, since push_back may
            // move the elements. Numbering waits until all names are read, so that a free number
            // is not given away before a later name claims it.
            needNumber.push_back(resolution.ports.size());
        }
        resolution.ports.push_back(port);
    }
    // A number the map gives a device would label this port with that device's name
    // ("COM1 (rfc2217://...)" where COM1 is /dev/ttyS0): such numbers come last.
    const auto mapped = [&](int number) { return map.DevicePath(number).has_value(); };
    for (const std::size_t index : needNumber) {
        int number = 0;
        // The first pass accepts only numbers without a device in the map, the second any number
        // not taken. Once one is found, the test of number in the inner loop ends the search.
        for (const bool mappedToo : {false, true}) {
            for (int n = kLowestComNumber; number == 0 && n <= kHighestComNumber; ++n) {
                if (taken.count(n) == 0 && (mappedToo || !mapped(n))) {
                    number = n;
                }
            }
        }
        // Still 0 after both passes means that each number in the range is taken.
        if (number == 0) {
            resolution.error = "too many ports: at most 255 at once";
            return resolution;
        }
        taken.insert(number);
        resolution.ports[index].comNumber = number;
        // Marks the number as made up for this run; NamingOf reads this and has messages name the
        // port by its path alone.
        resolution.ports[index].runNumber = true;
    }
    return resolution;
}

ConfiguredPorts ReadPortsGroup(std::ostream& warnings) {
    const PortSettings settings = ReadPortSettings();
    // The settings library words every problem, one line each, for whichever front end reads
    // the file; velnor marks them as its warnings.
    std::ostringstream lines;
    // Filled and then dropped: the settings are applied here for the sake of the problem lines,
    // and ResolvePorts builds its own map from the entries returned.
    CPortMap scratch;
    // velnor also takes device paths, which a Ports group left empty does not stop.
    ApplyPortSettings(settings, scratch, lines, "no COM name can be used (device paths still can)");
    std::istringstream in(lines.str());
    for (std::string line; std::getline(in, line);) {
        warnings << "velnor: warning: " << line << '\n';
    }
    // A missing group selects the fixed table in ResolvePorts, whereas a group that is present is
    // returned even when it is empty, and then no COM name resolves.
    if (!settings.groupPresent) {
        return std::nullopt;
    }
    return settings.entries;
}

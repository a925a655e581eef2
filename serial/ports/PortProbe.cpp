/*
 * Goes through the COM numbers of the port map and tests each mapped device in a fixed order: a
 * remote address is looked at over the network, the system console is refused, and what remains is
 * opened and closed by CheckOpen. ProbePorts collects the numbers CanOpenExclusively accepts;
 * ProbePortsWithReasons makes the same tests itself, because it needs the cause of each failure
 * for a report.
 */
#include "serial/ports/PortProbe.h"

#include "serial/ComRange.h"
#include "serial/DecimalText.h"
#include "serial/PortAddress.h"
#include "serial/PosixDevice.h"
#include "serial/SystemConsole.h"
#include "serial/ports/RemotePortReport.h"

namespace {

constexpr std::int32_t kFallbackPortNumber = 1;
constexpr std::string_view kComMark = "COM";
constexpr std::size_t kNumberPosition = 3;

}  // namespace

std::string ComDeviceName(int n) {
    return "\\\\.\\COM" + std::to_string(n);
}

bool CanOpenExclusively(const CPortMap& ports, int comNumber) {
    const auto path = ports.DevicePath(comNumber);
    if (!path) {
        return false;
    }
    if (const std::optional<PortAddress> address = PortAddress::Parse(*path);
        address && address->IsRemote()) {
        return LookAtRemotePort(*address).opened;
    }
    // Must stay ahead of CheckOpen, which would open the console.
    if (IsSystemConsole(*path, SystemView::Real())) {
        return false;
    }
    return CPosixDevice::CheckOpen(*path).error == 0;
}

std::vector<std::string> ProbePorts(const CPortMap& ports) {
    std::vector<std::string> names;
    for (int n = kLowestComNumber; n <= kHighestComNumber; ++n) {
        if (CanOpenExclusively(ports, n)) {
            names.push_back(ComDeviceName(n));
        }
    }
    return names;
}

PortProbeResult ProbePortsWithReasons(const CPortMap& ports, const SystemView& system) {
    PortProbeResult result;
    for (int n = kLowestComNumber; n <= kHighestComNumber; ++n) {
        const auto path = ports.DevicePath(n);
        if (!path) {
            continue;
        }
        if (const std::optional<PortAddress> address = PortAddress::Parse(*path);
            address && address->IsRemote()) {
            const SerialOpenResult look = LookAtRemotePort(*address);
            if (look.opened) {
                result.portNames.push_back(ComDeviceName(n));
            } else if (PortReport report = DescribeRemotePort(n, look);
                       report.status != PortStatus::Absent) {
                result.unavailable.push_back(std::move(report));
            }
            continue;
        }
        if (IsSystemConsole(*path, system)) {
            result.unavailable.push_back(DescribeSystemConsole(n, *path));
            continue;
        }
        const int error = CPosixDevice::CheckOpen(*path).error;
        if (error == 0) {
            result.portNames.push_back(ComDeviceName(n));
            continue;
        }
        // Hands on the error already in hand, so the device is not opened a second time for its
        // report.
        PortReport report = DiagnoseOpenFailure(n, *path, error, system);
        if (report.status != PortStatus::Absent) {
            result.unavailable.push_back(std::move(report));
        }
    }
    return result;
}

// The size test keeps "COM" alone from being read for a number. "COM12" is read from "12" and
// gives 12; "COM300" is out of range and gives 1; "xCOM7" is read from "M7", which holds no
// number, and also gives 1.
std::int32_t PortNumberFromSetting(std::string_view text) {
    if (text.find(kComMark) == std::string_view::npos || text.size() <= kNumberPosition) {
        return kFallbackPortNumber;
    }
    const auto number = ReadLeadingDecimal(text.substr(kNumberPosition));
    if (!number || *number < kLowestComNumber || *number > kHighestComNumber) {
        return kFallbackPortNumber;
    }
    return *number;
}

#include "cli/OpenFailure.h"

#include "serial/DeviceError.h"
#include "serial/PortReport.h"

namespace {

FailureReason ReasonOf(const PortReport& report, int error) {
    switch (report.status) {
        case PortStatus::Absent:
            return FailureReason::NoDevice;
        case PortStatus::NoPermission:
            return FailureReason::NoPermission;
        case PortStatus::InUse:
            return FailureReason::PortBusy;
        case PortStatus::Unusable:
        case PortStatus::Free:
            break;
    }
    return ClassifyOpenError(error) == OpenFault::NotSerial ? FailureReason::NotSerial
                                                            : FailureReason::OpenFailed;
}

std::string Label(int comNumber, const std::string& device) {
    return "COM" + std::to_string(comNumber) + " (" + device + ")";
}

}  // namespace

OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, int comNumber,
                                    const std::string& device, const SystemView& system) {
    const std::string path = open.device.empty() ? device : open.device;
    if (open.systemConsole) {
        return {FailureReason::SystemConsole, DescribeSystemConsole(comNumber, path).reason};
    }
    if (open.remoteFault != RemoteFault::None) {
        const PortReport report = DescribeRemotePort(comNumber, open);
        const FailureReason reason = report.status == PortStatus::Absent ? FailureReason::NoDevice
                                     : report.status == PortStatus::InUse
                                         ? FailureReason::PortBusy
                                         : FailureReason::OpenFailed;
        return {reason, report.reason};
    }
    // Without an errno there is nothing for the inspector to explain: the number had no device,
    // the port's own event descriptors could not be made, or its threads could not start.
    if (open.openError == 0) {
        if (path.empty()) {
            return {FailureReason::NoDevice, "COM" + std::to_string(comNumber) +
                                                 " has no device in the port map; map it in the "
                                                 "Ports group of Dovrel.conf."};
        }
        return {FailureReason::OpenFailed,
                Label(comNumber, path) +
                    (open.opened ? " was opened, but its reader and writer could not be started"
                                 : " could not be opened: no descriptor was left for its events") +
                    "; close other programs or run velnor with fewer ports."};
    }
    // The latency note is left out: it is about a port that works, and once this one opens,
    // velnor sets low latency itself.
    const PortReport report = DiagnoseOpenFailure(comNumber, path, open.openError, system);
    return {ReasonOf(report, open.openError), report.reason};
}

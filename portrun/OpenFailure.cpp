#include "portrun/OpenFailure.h"

#include <string_view>
#include <utility>

#include "serial/DeviceError.h"
#include "serial/ports/PortReport.h"
#include "serial/ports/PortReportTexts.h"
#include "serial/ports/RemotePortReport.h"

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

// `pattern` with its {port} and {com} filled in, as the inspector fills them.
std::string Filled(std::string_view pattern, const std::string& port, const std::string& com) {
    std::string text(pattern);
    for (const auto& [field, value] : {std::pair{"{port}", port}, std::pair{"{com}", com}}) {
        for (std::size_t at = text.find(field); at != std::string::npos;
             at = text.find(field, at + value.size())) {
            text.replace(at, std::string_view(field).size(), value);
        }
    }
    return text;
}

// A port named by its path or address: advice to map its number in the Ports settings gives way
// to advice about the path, and a number that serves this run only gives way to the path as
// written (and the device a link leads to).
std::string NamedByPath(const std::string& text, const PortReport& report,
                        const std::string& device, bool pathOnly) {
    const std::string com = "COM" + std::to_string(report.comNumber);
    const std::string label = Label(report.comNumber, report.resolvedDevice);
    if (text.rfind(label, 0) != 0) {
        return text;
    }
    const std::string own = !pathOnly ? label
                            : device == report.resolvedDevice
                                ? device
                                : device + " (" + report.resolvedDevice + ")";
    struct Advice {
        std::string_view inspector;
        std::string_view ours;
    };
    const Advice kAdvice[] = {
        {kPortAbsentText,
         "{port} is absent: there is no such device; check the path (ls /dev/serial/by-id shows "
         "the USB serial adapters plugged in), or plug the receiver's adapter in."},
        {kPortNotSerialText,
         "{port} is not a serial device; name the receiver's serial device instead."},
        {kSystemConsoleText,
         "{port} is the system console: it is never opened; name the receiver's device instead."},
    };
    for (const Advice& advice : kAdvice) {
        if (text == Filled(advice.inspector, label, com)) {
            return Filled(advice.ours, own, com);
        }
    }
    return own + text.substr(label.size());
}

OpenFailureText Worded(FailureReason reason, const PortReport& report, const std::string& device,
                       PortNaming naming) {
    return {reason, naming == PortNaming::ComName ? report.reason
                                                  : NamedByPath(report.reason, report, device,
                                                                naming == PortNaming::PathOnly)};
}

}  // namespace

PortNaming NamingOf(const ResolvedPort& port) {
    return port.runNumber ? PortNaming::PathOnly
           : port.byPath  ? PortNaming::Path
                          : PortNaming::ComName;
}

OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, int comNumber,
                                    const std::string& device, PortNaming naming,
                                    const SystemView& system) {
    const std::string path = open.device.empty() ? device : open.device;
    if (open.systemConsole) {
        return Worded(FailureReason::SystemConsole, DescribeSystemConsole(comNumber, path), path,
                      naming);
    }
    if (open.remoteFault != RemoteFault::None) {
        const PortReport report = DescribeRemotePort(comNumber, open);
        const FailureReason reason = report.status == PortStatus::Absent ? FailureReason::NoDevice
                                     : report.status == PortStatus::InUse
                                         ? FailureReason::PortBusy
                                         : FailureReason::OpenFailed;
        return Worded(reason, report, path, naming);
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
                (naming == PortNaming::PathOnly ? path : Label(comNumber, path)) +
                    (open.opened ? " was opened, but its reader and writer could not be started"
                                 : " could not be opened: no descriptor was left for its events") +
                    "; close other programs or run velnor with fewer ports."};
    }
    // The latency note is left out: it is about a port that works, and once this one opens,
    // velnor sets low latency itself.
    const PortReport report = DiagnoseOpenFailure(comNumber, path, open.openError, system);
    return Worded(ReasonOf(report, open.openError), report, path, naming);
}

/*
 * Finds out what state a port is in and reports it as a status, a reason and, where one helps, a
 * command to run. InspectPort sorts the device text first: a remote address goes to
 * LookAtRemotePort and DescribeRemotePort, the system console is reported unopened, and anything
 * else is described from links and sysfs before an open is tried. DiagnoseOpenFailure explains an
 * error its caller already has. Both hand errno values to ApplyOpenResult, which picks status and
 * text. The number and the resolved device must be in the report before any text is made, because
 * PortLabel reads them.
 */
#include "serial/PortReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "serial/ComRange.h"
#include "serial/DeviceError.h"
#include "serial/DeviceLinks.h"
#include "serial/EnumWords.h"
#include "serial/GroupFile.h"
#include "serial/PortReportTexts.h"
#include "serial/SystemConsole.h"
#include "serial/TcpTransport.h"
#include "serial/TransportFactory.h"

namespace {

// A latency timer at this value or below costs a block nothing worth a note.
constexpr int kLowLatencyTimerMs = 1;

using Field = std::pair<std::string_view, std::string_view>;

// The pattern with every {name} replaced by its field's value, in one pass (a value that holds
// braces is taken as it is); unknown names stay as written.
std::string Fill(std::string_view pattern, const std::vector<Field>& fields) {
    std::string text;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        // With no opening brace left, close becomes npos too, so the one test below covers both a
        // missing '{' and a '{' that is never closed; the rest is then copied as it is.
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            text.append(pattern.substr(at));
            break;
        }
        text.append(pattern.substr(at, open - at));
        // For "latency timer {ms}" open is 14 and close is 17, so the name is the 2 characters
        // from 15; the whole field, braces included, is close - open + 1 = 4 long.
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [name](const Field& f) { return f.first == name; });
        text.append(field != fields.end() ? field->second : pattern.substr(open, close - open + 1));
        at = close + 1;
    }
    return text;
}

std::string ComName(int comNumber) {
    return "COM" + std::to_string(comNumber);
}

std::string PortLabel(const PortReport& report) {
    return ComName(report.comNumber) + " (" + report.resolvedDevice + ")";
}

// A sentence about the port with the usual fields and any more.
std::string PortText(std::string_view pattern, const PortReport& report,
                     std::initializer_list<Field> more = {}) {
    const std::string port = PortLabel(report);
    const std::string com = ComName(report.comNumber);
    // A Field holds views, not copies: port and com are named strings so that they outlive the
    // call to Fill. Callers keep the strings behind `more` alive in the same way.
    std::vector<Field> fields{{"port", port}, {"com", com}};
    // The usual fields stand first and Fill takes the first match, so a "port" or "com" in `more`
    // would have no effect.
    fields.insert(fields.end(), more.begin(), more.end());
    return Fill(pattern, fields);
}

// The last part of the path: /dev/ttyUSB0 gives ttyUSB0, the name that the sysfs lookup and the
// latency timer command need.
std::string TtyName(const std::string& device) {
    return std::filesystem::path(device).filename().string();
}

// "crw-rw----", as ls shows the mode.
std::string ModeText(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISBLK(mode) ? "b" : "-";
    constexpr mode_t kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    constexpr char kLetters[] = "rwxrwxrwx";
    // Bits and letters run side by side, owner first, so mode 0660 on a character device gives
    // crw-rw----. Set-id and sticky bits are not shown.
    for (std::size_t i = 0; i < std::size(kBits); ++i) {
        text.push_back((mode & kBits[i]) != 0 ? kLetters[i] : '-');
    }
    return text;
}

// A group name that a shell takes as one plain word, so the command shown can be pasted as it is.
bool IsPlainName(const std::string& name) {
    // Letters are tested as plain ASCII ranges, so the locale has no say, and a byte outside ASCII
    // turns the name down. An empty name would leave the command without its group.
    return !name.empty() && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
           });
}

// Two holders read like "first (pid 812), second (pid 900)"; no holders give an empty text.
std::string HoldersText(const std::vector<PortHolder>& holders) {
    std::string text;
    for (const PortHolder& holder : holders) {
        if (!text.empty()) {
            text += ", ";
        }
        const std::string pid = std::to_string(holder.pid);
        text += Fill(kPortHolderText, {{"name", holder.name}, {"pid", pid}});
    }
    return text;
}

// Keeps the sysfs finding about missing hardware next to the report, so that each caller can
// decide when it outweighs the result of an open.
struct Description {
    PortReport report;
    bool noHardware = false;
};

// What the links and sysfs say about the device; the status is left to the caller.
Description Describe(int comNumber, const std::string& device, const SystemView& system) {
    Description description;
    PortReport& report = description.report;
    report.comNumber = comNumber;
    report.device = device;
    // Resolving comes first: the by-id names and the sysfs entry are looked up with the resolved
    // path. A link under /dev/serial/by-id has a last part that is no tty name, so sysfs could not
    // be asked with it.
    report.resolvedDevice = ResolveDevicePath(device, system);
    report.byIdNames = ByIdNames(report.resolvedDevice, system);
    const TtySysfsInfo sysfs = ReadTtySysfsInfo(system.sysfsRoot, TtyName(report.resolvedDevice));
    report.usb = sysfs.usb;
    report.driver = sysfs.driver;
    report.latencyTimerMs = sysfs.latencyTimerMs;
    description.noHardware = sysfs.noHardware;
    return description;
}

// Tells four cases apart: the device cannot be examined, the user was added to its group after
// this login began, the user is not in the group, or membership would not help. Only the third one
// sets fixCommand.
void ExplainNoPermission(PortReport& report, int error, const SystemView& system) {
    report.status = PortStatus::NoPermission;
    DeviceStat stat;
    // Without group and mode there is nothing to advise on, so the reason quotes the error of the
    // open, not the one from this call.
    if (system.statDevice(report.resolvedDevice, stat) != 0) {
        const std::string text = DeviceErrorText(error);
        report.reason = PortText(kPortDeniedText, report, {{"error", text}});
        return;
    }
    const std::optional<GroupEntry> entry = FindGroupEntry(system.groupFile, stat.group);
    // A group without an entry in the group file is named by its number, for example "20". Without
    // an entry there are no members to search either, so `listed` below stays false.
    report.group = entry ? entry->name : std::to_string(stat.group);
    const std::vector<gid_t> groups = system.processGroups();
    // Membership is judged twice: here by the groups this process runs with, below by the members
    // in the group file. A user found only in the file was added after the login, since a running
    // login does not pick up new groups.
    report.userInGroup = std::find(groups.begin(), groups.end(), stat.group) != groups.end();
    const std::string user = system.userName();
    const bool listed =
        entry && !user.empty() &&
        std::find(entry->members.begin(), entry->members.end(), user) != entry->members.end();
    report.onlyNewLoginMissing = listed && !report.userInGroup;

    // Joining the group helps only when the group may read and write the device; the
    // superuser's group is never one to hand out.
    const bool groupMayUse = (stat.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) &&
                             stat.group != 0 && IsPlainName(report.group);
    // With mode 0640 the group may read but not write, so groupMayUse is false and both branches
    // that speak of joining are passed over.
    if (groupMayUse && report.onlyNewLoginMissing) {
        report.reason = PortText(kPortNewLoginText, report, {{"group", report.group}});
    } else if (groupMayUse && !report.userInGroup) {
        report.fixCommand = Fill(kJoinGroupCommand, {{"group", report.group}});
        report.reason = PortText(kPortNotInGroupText, report,
                                 {{"group", report.group}, {"command", report.fixCommand}});
    } else {
        // A user who already has the group and is still refused ends here too, because joining
        // again would change nothing; the mode shows what the device allows.
        const std::string mode = ModeText(stat.mode);
        report.reason =
            PortText(kPortNoRightsText, report, {{"mode", mode}, {"group", report.group}});
    }
}

// Status and reason for the outcome of an open: 0, or the errno value it failed with.
void ApplyOpenResult(PortReport& report, int error, const SystemView& system) {
    // The report must already hold the COM number and the resolved device. Each case sets status
    // and reason together, and all but Other return from inside the switch.
    switch (ClassifyOpenError(error)) {
        case OpenFault::None:
            report.status = PortStatus::Free;
            report.reason = PortText(kPortFreeText, report);
            return;
        case OpenFault::Absent:
            report.status = PortStatus::Absent;
            report.reason = PortText(kPortAbsentText, report);
            return;
        case OpenFault::InUse: {
            report.status = PortStatus::InUse;
            report.holders = FindPortHolders(system.procRoot, report.resolvedDevice, 0);
            const std::string holders = HoldersText(report.holders);
            // EBUSY is the terminal's exclusive mark; the lock (EWOULDBLOCK) always has a holder,
            // though /proc may not show it (another user's program).
            const std::string_view noHolder =
                error == EBUSY ? kPortExclusiveLeftText : kPortHeldText;
            report.reason = report.holders.empty()
                                ? PortText(noHolder, report)
                                : PortText(kPortInUseByText, report, {{"holders", holders}});
            return;
        }
        case OpenFault::NoAccess:
            ExplainNoPermission(report, error, system);
            return;
        case OpenFault::NotSerial:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kPortNotSerialText, report);
            return;
        case OpenFault::Other:
            break;
    }
    // Reached for errors that have no sentence of their own; the reason then carries the text of
    // the error itself.
    report.status = PortStatus::Unusable;
    const std::string text = DeviceErrorText(error);
    report.reason = PortText(kPortOpenFailedText, report, {{"error", text}});
}

// The device node may well exist: it still counts as absent, since nothing can be connected to it.
void MarkNoHardware(PortReport& report) {
    report.status = PortStatus::Absent;
    report.reason = PortText(kPortNoHardwareText, report);
}

// A timer of 16 ms gives a note with the command that lowers it. A value of 1, or no known value,
// leaves latencyNote as it was.
void AddLatencyNote(PortReport& report) {
    if (!report.latencyTimerMs || *report.latencyTimerMs <= kLowLatencyTimerMs) {
        return;
    }
    const std::string ms = std::to_string(*report.latencyTimerMs);
    // The string from TtyName is a temporary that lives until the end of this statement, which is
    // long enough for the view in the field. Moving the field list into a variable of its own
    // would leave that view dangling.
    const std::string command =
        Fill(kLatencyTimerCommand, {{"tty", TtyName(report.resolvedDevice)}});
    report.latencyNote = Fill(kLatencyNoteText, {{"ms", ms}, {"command", command}});
}

// In PortStatus's order.
constexpr std::string_view kPortStatusNames[] = {kPortStatusFree, kPortStatusAbsent,
                                                 kPortStatusNoPermission, kPortStatusInUse,
                                                 kPortStatusUnusable};
// This compares the number of names only: when an enumerator moves within PortStatus, its name has
// to be moved in the list by hand.
static_assert(std::size(kPortStatusNames) == WordCount(PortStatus::Unusable));

}  // namespace

std::string_view PortStatusName(PortStatus status) {
    return WordFor(status, kPortStatusNames, kPortStatusUnusable);
}

// Makes the report without touching the device. The path is used as its own resolved path, so that
// the reason has something to show in brackets.
PortReport DescribeSystemConsole(int comNumber, const std::string& device) {
    PortReport report;
    report.comNumber = comNumber;
    report.device = device;
    report.resolvedDevice = device;
    report.status = PortStatus::Unusable;
    report.reason = PortText(kSystemConsoleText, report);
    return report;
}

// The fault found by the look decides the status: a server that cannot be reached counts as
// Absent, one that is reached but cannot serve as Unusable, and one that serves somebody else as
// InUse.
PortReport DescribeRemotePort(int comNumber, const SerialOpenResult& found) {
    PortReport report;
    report.comNumber = comNumber;
    report.device = found.device;
    report.resolvedDevice = found.device;
    // The result carries the address as text, so it is parsed again for the host and the kind. If
    // it does not parse, the whole text takes the place of the host.
    const std::optional<PortAddress> address = PortAddress::Parse(found.device);
    const std::string host = address ? address->host() : found.device;
    // What the detail means depends on the fault: the server's own words for InUse, the setting
    // for SettingRefused, the error for Failed.
    const std::string detail = found.remoteDetail;
    switch (found.remoteFault) {
        case RemoteFault::None:
            report.status = found.opened ? PortStatus::Free : PortStatus::Unusable;
            report.reason = PortText(address && address->kind() == PortAddress::Kind::RawTcp
                                         ? kRemoteRawFreeText
                                         : kRemoteFreeText,
                                     report);
            break;
        case RemoteFault::Refused:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteRefusedText, report);
            break;
        case RemoteFault::UnknownHost:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteUnknownHostText, report, {{"host", host}});
            break;
        case RemoteFault::NoAnswer:
        case RemoteFault::NoValidAnswer: {
            // The two faults share the step and its bound in milliseconds and differ in one point:
            // a server that sent something is there but unusable, a silent one counts as absent.
            const bool heard = found.remoteFault == RemoteFault::NoValidAnswer;
            report.status = heard ? PortStatus::Unusable : PortStatus::Absent;
            const std::string_view step = found.remoteStep == RemoteStep::LookUp ? kStepLookUp
                                          : found.remoteStep == RemoteStep::Connect
                                              ? kStepConnect
                                              : kStepNegotiation;
            const std::string ms = std::to_string(found.remoteBoundMs);
            report.reason = PortText(heard ? kRemoteNoValidAnswerText : kRemoteNoAnswerText, report,
                                     {{"step", step}, {"ms", ms}});
            break;
        }
        case RemoteFault::InUse:
            report.status = PortStatus::InUse;
            report.reason = detail.empty()
                                ? PortText(kRemoteInUseText, report)
                                : PortText(kRemoteInUseSaidText, report, {{"said", detail}});
            break;
        case RemoteFault::NotRfc2217:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteNotRfc2217Text, report);
            break;
        case RemoteFault::SettingRefused:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteSettingRefusedText, report, {{"setting", detail}});
            break;
        case RemoteFault::Failed:
            report.status = PortStatus::Unusable;
            report.reason = PortText(kRemoteFailedText, report, {{"error", detail}});
            break;
        case RemoteFault::Stopped:
            report.status = PortStatus::Absent;
            report.reason = PortText(kRemoteStoppedText, report);
            break;
    }
    return report;
}

SerialOpenResult LookAtRemotePort(const PortAddress& address) {
    // `velnor ports` and the start-up probe look at many ports one after the other.
    NetworkOptions network;
    // Each step has a bound of its own, so a server that uses up all three costs 3 x 1000 ms = 3
    // s. Longer bounds would be felt once for every silent port in the list.
    network.bounds.lookUp = std::chrono::milliseconds(1000);
    network.bounds.connect = std::chrono::milliseconds(1000);
    network.bounds.negotiation = std::chrono::milliseconds(1000);
    std::unique_ptr<ITransport> transport = MakeTransport(address, network);
    // Look is called on CTcpTransport, not on the interface. The cast gives null for another
    // transport or an empty pointer, and the result is then a default one. `transport` keeps the
    // ownership, so `remote` must not outlive it.
    auto* remote = dynamic_cast<CTcpTransport*>(transport.get());
    return remote != nullptr ? remote->Look() : SerialOpenResult{};
}

PortReport InspectPort(int comNumber, const std::string& device, const SystemView& system) {
    // Remote addresses are taken out before anything looks at the file system, since the rest of
    // the method treats `device` as a path.
    if (const std::optional<PortAddress> address = PortAddress::Parse(device);
        address && address->IsRemote()) {
        return DescribeRemotePort(comNumber, LookAtRemotePort(*address));
    }
    // This has to come before checkOpen, so that the console is not opened even for a moment.
    if (IsSystemConsole(device, system)) {
        return DescribeSystemConsole(comNumber, device);
    }
    Description description = Describe(comNumber, device, system);
    PortReport& report = description.report;
    // Becomes true only when the open worked and the driver answered the serial info request;
    // otherwise the latency note is considered at the end.
    bool lowLatencyPossible = false;
    DeviceStat stat;
    // The checks go from the lightest to the open itself and stop at the first finding. Only a
    // character device whose driver has hardware behind it gets as far as checkOpen.
    if (const int error = system.statDevice(report.resolvedDevice, stat); error != 0) {
        ApplyOpenResult(report, error, system);
    } else if (description.noHardware) {
        MarkNoHardware(report);
    } else if (!stat.isCharDevice) {
        // Only devices are opened: a file or a pipe mapped by mistake is left untouched.
        ApplyOpenResult(report, ENOTTY, system);
    } else {
        const CPosixDevice::OpenCheck check = system.checkOpen(report.resolvedDevice);
        ApplyOpenResult(report, check.error, system);
        lowLatencyPossible = check.error == 0 && check.driverHasSerialInfo;
        if (report.status == PortStatus::Free) {
            // Opened and locked, yet another program may use it without a lock.
            report.holders = FindPortHolders(system.procRoot, report.resolvedDevice, system.ownPid);
            // This replaces the Free status and text set just above. A program that took neither
            // lock nor exclusive mark does not make checkOpen fail, so only the search for holders
            // can reveal it.
            if (!report.holders.empty()) {
                report.status = PortStatus::InUse;
                const std::string holders = HoldersText(report.holders);
                report.reason = PortText(kPortSharedText, report, {{"holders", holders}});
            }
        }
    }
    if (!lowLatencyPossible) {
        AddLatencyNote(report);
    }
    return description.report;
}

// For an open that was already tried: the given error is explained without opening the device
// again. A driver without hardware outranks whatever error the open gave, because no other advice
// would help. With error 0 the port is reported as free, and neither the hardware finding nor the
// latency note is used.
PortReport DiagnoseOpenFailure(int comNumber, const std::string& device, int error,
                               const SystemView& system) {
    Description description = Describe(comNumber, device, system);
    PortReport& report = description.report;
    if (error != 0 && description.noHardware) {
        MarkNoHardware(report);
    } else {
        ApplyOpenResult(report, error, system);
    }
    if (error != 0) {
        AddLatencyNote(report);
    }
    return description.report;
}

// The reports come out in ascending COM order. Numbers without a device are skipped, so a map
// configured with no entries gives an empty list. The ports are inspected one after the other, so
// waits for remote ones add up.
std::vector<PortReport> InspectMappedPorts(const CPortMap& map, const SystemView& system) {
    std::vector<PortReport> reports;
    for (int n = kLowestComNumber; n <= kHighestComNumber; ++n) {
        if (const std::optional<std::string> device = map.DevicePath(n)) {
            reports.push_back(InspectPort(n, *device, system));
        }
    }
    return reports;
}

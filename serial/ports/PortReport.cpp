/*
 * Builds a port's report in two stages: Describe collects what the links and sysfs say, then
 * ApplyOpenResult turns an errno value into status and reason. InspectPort finds that value
 * itself, by stat and then a test open; DiagnoseOpenFailure is given it and opens nothing. Remote
 * ports and the system console leave InspectPort before the first stage. The report is filled in
 * place, and later steps read earlier fields: the texts need the device, and the search for
 * holders and the latency command need resolvedDevice.
 */
#include "serial/ports/PortReport.h"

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
#include "serial/SystemConsole.h"
#include "serial/ports/GroupFile.h"
#include "serial/ports/PortReportTexts.h"
#include "serial/ports/PortSentence.h"
#include "serial/ports/RemotePortReport.h"

using port_sentence::Fill;
using port_sentence::PortText;

namespace {

// A latency timer at this value or below costs a block nothing worth a note.
constexpr int kLowLatencyTimerMs = 1;

// "/dev/ttyUSB0" gives "ttyUSB0", the key for the sysfs lookup and the folder name in the latency
// command.
std::string TtyName(const std::string& device) {
    return std::filesystem::path(device).filename().string();
}

// "crw-rw----", as ls shows the mode.
std::string ModeText(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : S_ISBLK(mode) ? "b" : "-";
    // Runs in step with kLetters, so both must keep the order user, group, others: mode 0660 sets
    // entries 0, 1, 3 and 4.
    constexpr mode_t kBits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                                S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    constexpr char kLetters[] = "rwxrwxrwx";
    for (std::size_t i = 0; i < std::size(kBits); ++i) {
        text.push_back((mode & kBits[i]) != 0 ? kLetters[i] : '-');
    }
    return text;
}

// A group name that a shell takes as one plain word, so the command shown can be pasted as it is.
bool IsPlainName(const std::string& name) {
    // A leading '-' is refused because usermod would take the name for an option.
    return !name.empty() && name.front() != '-' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
           });
}

// Gives "a (pid 12), b (pid 40)" for two holders and an empty text for none; callers test for an
// empty list before they use it in a sentence.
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

// Carries noHardware beside the report, which has no field for it, until the caller has decided on
// the status.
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
    // Comes first, since the by-id search and the sysfs lookup both work on the resolved device;
    // the name of a by-id link is not the name of a tty.
    report.resolvedDevice = ResolveDevicePath(device, system);
    report.byIdNames = ByIdNames(report.resolvedDevice, system);
    const TtySysfsInfo sysfs = ReadTtySysfsInfo(system.sysfsRoot, TtyName(report.resolvedDevice));
    report.usb = sysfs.usb;
    report.driver = sysfs.driver;
    report.latencyTimerMs = sysfs.latencyTimerMs;
    description.noHardware = sysfs.noHardware;
    return description;
}

// Tells apart three causes of a refused open: the user is not in the device's group, was added to
// it but still runs without it, or would gain nothing from it. Only the first yields a fixCommand.
void ExplainNoPermission(PortReport& report, int error, const SystemView& system) {
    report.status = PortStatus::NoPermission;
    DeviceStat stat;
    // Without a stat there is no group or mode to reason about, so the sentence carries the error
    // of the open itself.
    if (system.statDevice(report.resolvedDevice, stat) != 0) {
        const std::string text = DeviceErrorText(error);
        report.reason = PortText(kPortDeniedText, report, {{"error", text}});
        return;
    }
    const std::optional<GroupEntry> entry = FindGroupEntry(system.groupFile, stat.group);
    report.group = entry ? entry->name : std::to_string(stat.group);
    const std::vector<gid_t> groups = system.processGroups();
    // Membership is asked in two places: the process's groups say what counts now, the group file
    // what a new login would bring. A user found only in the file has just to log in again.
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
    // The new-login case is tested first because such a user also lacks the group now, and would
    // otherwise be told to run a command that has already been carried out.
    if (groupMayUse && report.onlyNewLoginMissing) {
        report.reason = PortText(kPortNewLoginText, report, {{"group", report.group}});
    } else if (groupMayUse && !report.userInGroup) {
        report.fixCommand = Fill(kJoinGroupCommand, {{"group", report.group}});
        report.reason = PortText(kPortNotInGroupText, report,
                                 {{"group", report.group}, {"command", report.fixCommand}});
    } else {
        // Also reached when the process already has the group, or the group is the superuser's, so
        // no command is offered here.
        const std::string mode = ModeText(stat.mode);
        report.reason =
            PortText(kPortNoRightsText, report, {{"mode", mode}, {"group", report.group}});
    }
}

// Status and reason for the outcome of an open: 0, or the errno value it failed with.
void ApplyOpenResult(PortReport& report, int error, const SystemView& system) {
    // Every case sets both status and reason. Other leaves the switch and shares the general text
    // below it, which quotes the system's error.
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
            // Passes 0 instead of ownPid, so that this program is not left out when it is itself
            // the one holding the device.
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
    report.status = PortStatus::Unusable;
    const std::string text = DeviceErrorText(error);
    report.reason = PortText(kPortOpenFailedText, report, {{"error", text}});
}

// Gives the same status as a missing device, so ProbePortsWithReasons drops such a port from its
// list.
void MarkNoHardware(PortReport& report) {
    report.status = PortStatus::Absent;
    report.reason = PortText(kPortNoHardwareText, report);
}

void AddLatencyNote(PortReport& report) {
    // No timer, or one of 1 ms or less, gets no note; a timer of 16 ms does.
    if (!report.latencyTimerMs || *report.latencyTimerMs <= kLowLatencyTimerMs) {
        return;
    }
    const std::string ms = std::to_string(*report.latencyTimerMs);
    const std::string command =
        Fill(kLatencyTimerCommand, {{"tty", TtyName(report.resolvedDevice)}});
    report.latencyNote = Fill(kLatencyNoteText, {{"ms", ms}, {"command", command}});
}

// In PortStatus's order.
constexpr std::string_view kPortStatusNames[] = {kPortStatusFree, kPortStatusAbsent,
                                                 kPortStatusNoPermission, kPortStatusInUse,
                                                 kPortStatusUnusable};
// Stops the build when the table and the enumeration differ in length. The count runs up to
// Unusable, so a status added behind it means changing this line too.
static_assert(std::size(kPortStatusNames) == WordCount(PortStatus::Unusable));

}  // namespace

std::string_view PortStatusName(PortStatus status) {
    return WordFor(status, kPortStatusNames, kPortStatusUnusable);
}

PortReport DescribeSystemConsole(int comNumber, const std::string& device) {
    PortReport report;
    report.comNumber = comNumber;
    report.device = device;
    // The links are not followed for the console, so the mapped name stands in both fields.
    report.resolvedDevice = device;
    report.status = PortStatus::Unusable;
    report.reason = PortText(kSystemConsoleText, report);
    return report;
}

// The tests run from the least intrusive to the most: address, console, links and sysfs, stat, and
// last the open. Each one that settles the answer keeps the device from being opened, so a new
// test that needs no open belongs before checkOpen.
PortReport InspectPort(int comNumber, const std::string& device, const SystemView& system) {
    if (const std::optional<PortAddress> address = PortAddress::Parse(device);
        address && address->IsRemote()) {
        return DescribeRemotePort(comNumber, LookAtRemotePort(*address));
    }
    if (IsSystemConsole(device, system)) {
        return DescribeSystemConsole(comNumber, device);
    }
    Description description = Describe(comNumber, device, system);
    PortReport& report = description.report;
    bool lowLatencyPossible = false;
    DeviceStat stat;
    if (const int error = system.statDevice(report.resolvedDevice, stat); error != 0) {
        ApplyOpenResult(report, error, system);
    } else if (description.noHardware) {
        MarkNoHardware(report);
    } else if (!stat.isCharDevice) {
        // Only devices are opened: a file or a pipe mapped by mistake is left untouched.
        ApplyOpenResult(report, ENOTTY, system);
    } else {
        // Works on the resolved device, the same one that stat has just found to be a character
        // device.
        const CPosixDevice::OpenCheck check = system.checkOpen(report.resolvedDevice);
        ApplyOpenResult(report, check.error, system);
        // Stays false on every path without a successful open, so a port that could not be opened
        // still gets its latency note.
        lowLatencyPossible = check.error == 0 && check.driverHasSerialInfo;
        if (report.status == PortStatus::Free) {
            // Opened and locked, yet another program may use it without a lock.
            report.holders = FindPortHolders(system.procRoot, report.resolvedDevice, system.ownPid);
            // A successful open is not the last word: ApplyOpenResult has set Free, and a holder
            // found here turns it into InUse with a reason of its own. ownPid is left out so that
            // this program does not report itself.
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

// Expects a local device that is not the console; ProbePortsWithReasons sorts those out before it
// calls. Unlike InspectPort it makes no search for other holders when error is 0.
PortReport DiagnoseOpenFailure(int comNumber, const std::string& device, int error,
                               const SystemView& system) {
    Description description = Describe(comNumber, device, system);
    PortReport& report = description.report;
    // Missing hardware outranks the errno value, whose own text would hide the real cause.
    if (error != 0 && description.noHardware) {
        MarkNoHardware(report);
    } else {
        ApplyOpenResult(report, error, system);
    }
    // A port that opened gets no note, as no OpenCheck is at hand here to tell whether its driver
    // answers the low latency request.
    if (error != 0) {
        AddLatencyNote(report);
    }
    return description.report;
}

// Numbers without a device are skipped, so a report's place in the result is not its COM number;
// read comNumber instead.
std::vector<PortReport> InspectMappedPorts(const CPortMap& map, const SystemView& system) {
    std::vector<PortReport> reports;
    for (int n = kLowestComNumber; n <= kHighestComNumber; ++n) {
        if (const std::optional<std::string> device = map.DevicePath(n)) {
            reports.push_back(InspectPort(n, *device, system));
        }
    }
    return reports;
}

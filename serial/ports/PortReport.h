#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/OpenResult.h"
#include "serial/PortAddress.h"
#include "serial/PortMap.h"
#include "serial/SystemView.h"
#include "serial/ports/ProcHolders.h"
#include "serial/ports/SysfsTtyInfo.h"

// Which port is the receiver, and why won't it open: one report per port of the map.
//
// A report gathers what the system knows about the port's device (its stable /dev/serial/by-id
// names, the USB adapter behind it and its driver from sysfs, the adapter's latency timer) and
// whether this program can use it, with one sentence the operator can act on.
//
// Looking at a port disturbs nothing: only the devices of the map are opened, and only opened
// and closed again (CPosixDevice::CheckOpen); no line setting, no low latency. A device that
// does not exist, is no character device, or whose built-in UART has no hardware is not opened.
//
// Threads: any thread; the inspection opens devices and reads /proc, so it belongs off any path
// that must not wait (a few milliseconds per port).

enum class PortStatus {
    Free,          // this program can open it
    Absent,        // no such device, or no hardware behind it
    NoPermission,  // the user may not open it
    InUse,         // another program holds it
    Unusable,      // it exists but cannot serve as a serial port (no terminal, another failure)
};

// "free", "absent", "no permission", "in use", "unusable".
std::string_view PortStatusName(PortStatus status);

struct PortReport {
    int comNumber = 0;
    std::string device;          // as mapped
    std::string resolvedDevice;  // the device its links name (a by-id link's target), else device
    std::vector<std::string> byIdNames;  // the /dev/serial/by-id links to resolvedDevice
    std::optional<UsbDetails> usb;       // for an adapter on USB
    std::string driver;                  // the tty's driver; empty when sysfs names none
    std::optional<int> latencyTimerMs;   // where the driver has a latency timer

    PortStatus status = PortStatus::Free;
    std::string reason;  // one English sentence an operator can act on

    // For NoPermission: the device's group (its name, or its number when the group file does
    // not list it); whether this process runs with it; whether the group file lists the user
    // while the process lacks the group, so that only a new login is missing; and the command
    // that gives the user the group (empty when joining it would not help or is done already).
    std::string group;
    bool userInGroup = false;
    bool onlyNewLoginMissing = false;
    std::string fixCommand;

    // For InUse: the processes seen with the device open; empty when none can be seen.
    std::vector<PortHolder> holders;

    // Empty unless the latency timer is above 1 ms and low latency could not be set, because
    // the port cannot be opened or its driver does not answer the request.
    std::string latencyNote;
};

// Looks at COM comNumber, mapped to device (a remote address is looked at over the network with
// short bounds; the system console is never opened).
PortReport InspectPort(int comNumber, const std::string& device, const SystemView& system);

// The same report for a failed open elsewhere (the window, the command line): error is the errno
// value the open left (CPosixDevice::OpenExclusive, or CSerialPort's failure), and is not
// repeated; 0 gives a free port.
PortReport DiagnoseOpenFailure(int comNumber, const std::string& device, int error,
                               const SystemView& system);

// The report of the system console, which is never opened (SystemConsole.h).
PortReport DescribeSystemConsole(int comNumber, const std::string& device);

// One report per COM number of map that has a device, COM1 to COM255 in order.
std::vector<PortReport> InspectMappedPorts(const CPortMap& map, const SystemView& system);

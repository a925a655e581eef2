#pragma once
// Why a port could not be opened, in words the user can act on: the one place of the command
// line that turns a failed open into a reason code and a message. The words are the port
// inspector's (serial/PortReport.h), so `velnor update`, `velnor ports` and the window give
// the same reason for the same port.
//
// Threads: any thread. It reads sysfs, the device links and /proc (a few milliseconds) and opens
// nothing.

#include <string>

#include "cli/PortRunStatus.h"
#include "serial/SerialPort.h"
#include "serial/SystemView.h"

struct OpenFailureText {
    FailureReason reason;
    // One or two sentences that start with the port's label, "COM3 (/dev/ttyUSB0) is held by
    // another program; close it, then try again." (or the path alone, with runNumber).
    std::string text;
};

// open: what the session's connect found; comNumber and device: the port as the run mapped it.
// runNumber: the port was named by a path or address no map gives a number, so the number
// serves this run only; the message then names the path as written ("/dev/ttyUSB7 is absent:
// ..."), never that number, and gives advice about the path, not about the Ports settings.
// The reason codes stay those of the JSON events: an absent device is no-device, a refused one
// no-permission, a held one port-busy, one that is no terminal not-serial, the system console
// system-console, anything else open-failed. A remote port that is refused, has an unknown host
// or does not answer is no-device; one whose server closes at once (another client) port-busy.
OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, int comNumber,
                                    const std::string& device, bool runNumber,
                                    const SystemView& system);

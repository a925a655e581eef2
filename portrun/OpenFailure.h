#pragma once
// Why a port could not be opened, in words the user can act on: the one place of the command
// line that turns a failed open into a reason code and a message. The words are the port
// inspector's (serial/PortReport.h), so `velnor update`, `velnor ports` and the window give
// the same reason for the same port.
//
// Threads: any thread. It reads sysfs, the device links and /proc (a few milliseconds) and opens
// nothing.

#include <string>

#include "portrun/PortNames.h"
#include "portrun/PortRunStatus.h"
#include "serial/SystemView.h"
#include "serial/transport/SerialPort.h"

struct OpenFailureText {
    FailureReason reason;
    // One or two sentences that start with the port's label, "COM3 (/dev/ttyUSB0) is held by
    // another program; close it, then try again." (or the path alone, PortNaming::PathOnly).
    std::string text;
};

// How the user named a port: what its message calls it and what it advises.
enum class PortNaming {
    ComName,   // "COM3": labelled "COM3 (/dev/ttyUSB0)"; the advice may be to map COM3 elsewhere
    Path,      // a path or address a map numbers: labelled so too, but advised about the path
    PathOnly,  // a path or address numbered for the run only: labelled by the path alone
};
PortNaming NamingOf(const ResolvedPort& port);

// open: what the session's connect found; comNumber and device: the port as the run mapped it.
// A port named by its path gets advice about the path ("check the path"), never to map its
// number in the Ports settings, which would not change what was typed; one numbered for the run
// only is named by the path alone ("/dev/pts/7 is absent: ..."), as the number names nothing
// the user knows.
// The reason codes stay those of the JSON events: an absent device is no-device, a refused one
// no-permission, a held one port-busy, one that is no terminal not-serial, the system console
// system-console, anything else open-failed. A remote port that is refused, has an unknown host
// or does not answer is no-device; one whose server closes at once (another client) port-busy.
OpenFailureText DescribeOpenFailure(const SerialOpenResult& open, int comNumber,
                                    const std::string& device, PortNaming naming,
                                    const SystemView& system);

#pragma once
// The active system console is never a port. The kernel names its consoles in
// <sysfs>/class/tty/console/active ("ttyS0", or "tty0 ttyS0"); a serial console there carries
// the machine's log and login. Nothing of this program opens it, not even to look at it: the
// start-up probe, `velnor ports` and `velnor update` skip it and say "system console".
//
// Threads: any thread; it reads one sysfs file and follows links, opening no device.

#include <string>
#include <vector>

#include "serial/SystemView.h"

// The active consoles as device paths ("/dev/ttyS0"); empty when sysfs names none.
std::vector<std::string> SystemConsoleDevices(const SystemView& system);

// True when `device` (after its links) is an active system console.
bool IsSystemConsole(const std::string& device, const SystemView& system);

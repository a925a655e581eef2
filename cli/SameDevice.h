#pragma once
// Two names on one command line that lead to one device: "/dev/pts/3" and "/dev/../dev/pts/3",
// a symlink, a COM name whose Ports entry is another spelling of the same path. Two sessions on
// one device would fight over it (the second one's open fails, blaming velnor itself), so the
// run is refused before anything is sent.
//
// Devices are compared by what they are, not by how they are spelled: the device number of a
// character or block device after every link is followed, otherwise the file's identity. A name
// that leads nowhere (no such file, a remote address) is left to the open to report.

#include <string>
#include <vector>

#include "cli/PortNames.h"

// "" when every port is a device of its own; otherwise the error naming the first two that
// share one, as the names were written and the device each resolved to.
std::string FindSharedDevice(const std::vector<ResolvedPort>& ports);

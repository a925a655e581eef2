#pragma once
// Two names on one command line that lead to one device: "/dev/pts/3" and "/dev/../dev/pts/3",
// a symlink, a COM name whose Ports entry is another spelling of the same path. Two sessions on
// one device would fight over it (the second one's open fails, blaming velnor itself), so the
// run is refused before anything is sent.
//
// Devices are compared by what they are, not by how they are spelled: the device number of a
// character or block device after every link is followed, otherwise the file's identity. Remote
// ports are compared by the addresses their host resolves to and their TCP port, whatever the
// scheme: rfc2217://localhost:4001 and socket://127.0.0.1:4001 reach one server port, which
// would take two interleaved transfers to one receiver. A name that leads nowhere (no such file,
// a host that does not resolve) is left to the open to report.

#include <string>
#include <vector>

#include "portrun/PortNames.h"
#include "serial/transport/HostResolver.h"

// "" when every port is a device of its own; otherwise the error naming the first two that
// share one, as the names were written and the device each resolved to. Remote hosts are looked
// up through `resolver` (empty: the system's), each within kRemoteLookUpBound.
std::string FindSharedDevice(const std::vector<ResolvedPort>& ports,
                             const HostResolver& resolver = {});

inline constexpr std::chrono::milliseconds kRemoteLookUpBound{3000};

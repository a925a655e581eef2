#pragma once
// The port report of a remote port (rfc2217://, socket://), looked at over the network.

#include "serial/OpenResult.h"
#include "serial/PortAddress.h"
#include "serial/ports/PortReport.h"

// The report of a remote port (rfc2217://, socket://) from what opening or looking at it found:
// free, in use (the server closed at once), absent (refused, unknown host, no answer) or
// unusable, each with its sentence.
PortReport DescribeRemotePort(int comNumber, const SerialOpenResult& found);

// Looks at a remote port with short bounds, changing nothing on the far port.
SerialOpenResult LookAtRemotePort(const PortAddress& address);

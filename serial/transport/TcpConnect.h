#pragma once
// The TCP connection to a serial device server: the host's name looked up and every address
// tried, within NetworkBounds::lookUp and ::connect, each wait ended at once by the owner's stop
// descriptor. The connection has TCP_NODELAY on, so a block is never held back by Nagle's
// algorithm. Any thread.

#include "serial/OpenResult.h"
#include "serial/PortAddress.h"
#include "serial/transport/NetworkOptions.h"

// The connected socket (non-blocking, close-on-exec), or -1 with `result`'s remote fields saying
// why not: an unknown host, a refused connection, a wait that ran out, a stop (the options' stop
// descriptor), a failure.
int ConnectToServer(const PortAddress& address, const NetworkOptions& options,
                    SerialOpenResult& result);

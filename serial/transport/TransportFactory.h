#pragma once
// Which transport a port's address needs: the local terminal for a COM number or a device path,
// RFC 2217 for rfc2217://, raw TCP for socket://.

#include <memory>

#include "serial/PortAddress.h"
#include "serial/PortMap.h"
#include "serial/transport/TcpTransport.h"
#include "serial/transport/Transport.h"

// A remote address gets its network transport; a device path its local terminal. A bare COM
// number names no device by itself: its local terminal fails to open as a number without one.
std::unique_ptr<ITransport> MakeTransport(const PortAddress& address,
                                          const NetworkOptions& network = {});

// The transport for COM portNumber as `ports` gives it (a device path or a remote address); the
// local terminal when the number has no entry, which then fails to open as such.
std::unique_ptr<ITransport> MakeTransportForPort(int portNumber, const CPortMap& ports,
                                                 const NetworkOptions& network = {});

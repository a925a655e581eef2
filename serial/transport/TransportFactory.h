#pragma once
// Which transport a port's address needs: the local terminal for a COM number or a device path,
// RFC 2217 for rfc2217://, raw TCP for socket://.

#include <cstdint>
#include <functional>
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

// Makes a fresh, unopened transport for each connection of one owner (an update session), given
// the port's number and the owner's stop descriptor (NetworkOptions::stopDescriptor).
using TransportMaker =
    std::function<std::unique_ptr<ITransport>(std::int32_t portNumber, int stopDescriptor)>;

// The real transports: the one the entry of `ports` for the port number needs.
TransportMaker RealTransportMaker(CPortMap ports, NetworkOptions network = {});

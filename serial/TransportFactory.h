#pragma once
// Which transport a port's address needs: the local terminal for a COM number or a device path,
// RFC 2217 for rfc2217://, raw TCP for socket://.

#include <memory>

#include "serial/PortAddress.h"
#include "serial/TcpTransport.h"
#include "serial/Transport.h"

std::unique_ptr<ITransport> MakeTransport(const PortAddress& address,
                                          const NetworkOptions& network = {});

// The transport for COM portNumber as the process port map gives it (a device path or a remote
// address); the local terminal when the number has no entry, which then fails to open as such.
std::unique_ptr<ITransport> MakeTransportForPort(int portNumber,
                                                 const NetworkOptions& network = {});

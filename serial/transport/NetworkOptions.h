#pragma once
// What a network transport opens a remote port with: the bound of every network wait, the name
// resolver (the tests give their own, and never ask a name server) and the owner's stop.

#include <chrono>

#include "serial/transport/HostResolver.h"

struct NetworkBounds {
    std::chrono::milliseconds lookUp{3000};       // name resolution
    std::chrono::milliseconds connect{3000};      // the TCP connection, every address together
    std::chrono::milliseconds negotiation{3000};  // RFC 2217: options and the line settings
    std::chrono::milliseconds speedChange{2000};  // RFC 2217: the server's answer to a new speed
    // Raw TCP: how long Open watches for a server that closes at once because another client
    // holds its port. RFC 2217 learns that during its negotiation.
    std::chrono::milliseconds busySettle{150};
};

struct NetworkOptions {
    HostResolver resolver;  // empty: SystemHostResolver()
    NetworkBounds bounds;
    // A descriptor that turns readable when the owner stops (-1: none): every network wait
    // (the look-up, the connect, the negotiation, a speed change) polls it and ends at once.
    int stopDescriptor = -1;
};

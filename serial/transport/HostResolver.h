#pragma once
// Turning a remote port's host name into addresses to connect to, within a bound.
//
// The system's resolver (getaddrinfo) may wait for name servers far longer than a port may
// take to open, and cannot be interrupted. SystemHostResolver runs it on a helper thread of its
// own and waits at most the bound: when the bound runs out the look-up is abandoned (its thread
// finishes on its own and frees what it holds) and the port fails as "no answer". A stop
// descriptor that turns readable (the owner stops) ends the wait at once, as Stopped. An IP
// address is never looked up. Tests supply their own resolver, so that no test asks a name
// server.
//
// Threads: a resolver may be called from any thread, and from several at once.

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ResolvedHost {
    enum class Outcome {
        Found,        // `addresses` holds one or more
        UnknownHost,  // the name has no address
        NoAnswer,     // the look-up did not finish within the bound
        Stopped,      // the stop descriptor turned readable first
        Failed,       // another failure; `error` says which
    };
    Outcome outcome = Outcome::Failed;
    std::vector<sockaddr_storage> addresses;  // port filled in
    std::string error;                        // the resolver's own text
};

// `stopDescriptor`: polled beside the look-up; -1 for none.
using HostResolver =
    std::function<ResolvedHost(const std::string& host, std::uint16_t tcpPort,
                               std::chrono::milliseconds bound, int stopDescriptor)>;

// getaddrinfo on a helper thread, waited for at most the bound. Numeric addresses are parsed
// at once without a look-up.
HostResolver SystemHostResolver();

// The address of a numeric IPv4 or IPv6 text, or nothing.
bool NumericHostAddress(const std::string& host, std::uint16_t tcpPort, sockaddr_storage& out);

#include "cli/run/SameDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "cli/output/TerminalText.h"
#include "serial/PortAddress.h"

namespace {

// What a device is: the device number for device files (whose inode differs per mount of
// /dev, while the number is the driver's own), the file's identity for anything else.
using DeviceIdentity = std::pair<dev_t, ino_t>;

std::optional<DeviceIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return DeviceIdentity{status.st_rdev, 0};
    }
    return DeviceIdentity{status.st_dev, status.st_ino};
}

// "127.0.0.1:4001", "[::1]:4001": one address a server port is reached at. An IPv4 address
// written as IPv6 (::ffff:a.b.c.d) is the IPv4 address.
std::string EndpointText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
        in_addr v4{};
        std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
        inet_ntop(AF_INET, &v4, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v6->sin6_port));
    }
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

// Every address the remote port's host resolves to, with its TCP port; none for a local port
// or a host that does not resolve in time.
std::vector<std::string> RemoteEndpoints(const ResolvedPort& port, const HostResolver& resolver) {
    const std::optional<PortAddress> address = PortAddress::Parse(port.device);
    if (!address || !address->IsRemote()) {
        return {};
    }
    const ResolvedHost host = resolver(address->host(), address->tcpPort(), kRemoteLookUpBound, -1);
    std::vector<std::string> endpoints;
    if (host.outcome == ResolvedHost::Outcome::Found) {
        for (const sockaddr_storage& found : host.addresses) {
            endpoints.push_back(EndpointText(found));
        }
    }
    return endpoints;
}

std::string Label(const ResolvedPort& port) {
    return port.name == port.device
               ? PrintableText(port.name)
               : PrintableText(port.name) + " (" + PrintableText(port.device) + ")";
}

}  // namespace

std::string FindSharedDevice(const std::vector<ResolvedPort>& ports, const HostResolver& resolver) {
    const HostResolver lookUp = resolver ? resolver : SystemHostResolver();
    const auto shared = [](const ResolvedPort& first, const ResolvedPort& second) {
        return Label(first) + " and " + Label(second) +
               " lead to the same device; name each device once";
    };
    std::map<DeviceIdentity, const ResolvedPort*> seen;
    std::map<std::string, const ResolvedPort*> seenRemote;
    for (const ResolvedPort& port : ports) {
        for (const std::string& endpoint : RemoteEndpoints(port, lookUp)) {
            const auto [first, inserted] = seenRemote.emplace(endpoint, &port);
            if (!inserted && first->second != &port) {
                return shared(*first->second, port);
            }
        }
        const std::optional<DeviceIdentity> identity = IdentityOf(port.device);
        if (!identity) {
            continue;
        }
        const auto [first, inserted] = seen.emplace(*identity, &port);
        if (!inserted) {
            return shared(*first->second, port);
        }
    }
    return {};
}

/*
 * Chooses the transport for a port, from a parsed address or from a port number looked up in the
 * port map. RealTransportMaker wraps the look-up in a callable that also ties each transport to
 * its owner's stop descriptor.
 */
#include "serial/transport/TransportFactory.h"

#include "serial/transport/LocalTerminalTransport.h"
#include "serial/transport/RawTcpTransport.h"
#include "serial/transport/Rfc2217Transport.h"

std::unique_ptr<ITransport> MakeTransport(const PortAddress& address,
                                          const NetworkOptions& network) {
    switch (address.kind()) {
        case PortAddress::Kind::Rfc2217:
            return std::make_unique<CRfc2217Transport>(address, network);
        case PortAddress::Kind::RawTcp:
            return std::make_unique<CRawTcpTransport>(address, network);
        case PortAddress::Kind::Device:
            return std::make_unique<CLocalTerminalTransport>(address.device());
        case PortAddress::Kind::ComNumber:
            break;
    }
    // A bare COM number names no device, so the local transport is made without a path.
    return std::make_unique<CLocalTerminalTransport>(std::nullopt);
}

std::unique_ptr<ITransport> MakeTransportForPort(int portNumber, const CPortMap& ports,
                                                 const NetworkOptions& network) {
    const auto entry = ports.DevicePath(portNumber);
    if (entry) {
        if (const auto address = PortAddress::Parse(*entry); address && address->IsRemote()) {
            return MakeTransport(*address, network);
        }
    }
    // Local paths and entries that do not parse are passed on unchanged; an unmapped number passes
    // no path.
    return std::make_unique<CLocalTerminalTransport>(entry);
}

TransportMaker RealTransportMaker(CPortMap ports, NetworkOptions network) {
    return [ports = std::move(ports), network = std::move(network)](std::int32_t portNumber,
                                                                    int stopDescriptor) {
        // Copied per call, so one owner's stop descriptor never reaches another's transport.
        NetworkOptions owners = network;
        owners.stopDescriptor = stopDescriptor;
        return MakeTransportForPort(portNumber, ports, owners);
    };
}

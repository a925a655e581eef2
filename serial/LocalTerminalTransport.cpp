#include "serial/LocalTerminalTransport.h"

#include "serial/PortMap.h"
#include "serial/SystemConsole.h"

namespace {

// Received characters and CTS: what the port has always been opened with; nothing waits on it.
constexpr std::uint32_t kEventMask = 0x0009;

}  // namespace

SerialOpenResult CLocalTerminalTransport::Open(ISerialOwner* owner, std::int32_t portNumber,
                                               std::uint32_t baudRate, char parity, int dataBits,
                                               int stopBits, int writeBufferSize) {
    if (const auto device = CPortMap::Process().DevicePath(portNumber);
        device && IsSystemConsole(*device, SystemView::Real())) {
        SerialOpenResult result;
        result.device = *device;
        result.systemConsole = true;
        return result;
    }
    return port_.Open(owner, portNumber, baudRate, parity, dataBits, stopBits, kEventMask,
                      writeBufferSize);
}

/*
 * Opens a local terminal through port_ and reports a failed speed change in the form the
 * transports share. Open settles two cases before port_ is touched: no device path, and a device
 * that is the system console.
 */
#include "serial/transport/LocalTerminalTransport.h"

#include "serial/SerialTrace.h"
#include "serial/SystemConsole.h"

SerialOpenResult CLocalTerminalTransport::Open(std::int32_t portNumber, std::uint32_t baudRate,
                                               char parity, int dataBits, int stopBits,
                                               int writeBufferSize) {
    SerialOpenResult result;
    if (!device_) {
        TraceSerialNote(portNumber, "open refused: no device for this port");
        return result;
    }
    if (IsSystemConsole(*device_, SystemView::Real())) {
        result.device = *device_;
        result.systemConsole = true;
        return result;
    }
    return port_.Open(portNumber, *device_, baudRate, parity, dataBits, stopBits, writeBufferSize);
}

std::optional<SpeedChangeFailure> CLocalTerminalTransport::SetBaudRate(std::uint32_t baudRate) {
    const std::optional<DeviceStepFailure> failed = port_.SetBaudRate(baudRate);
    if (!failed) {
        return std::nullopt;
    }
    // The failed device step is kept whole, and the speed asked for is put beside it, so the
    // caller gets both in one value.
    SpeedChangeFailure failure;
    failure.kind = SpeedChangeFailure::Kind::DeviceStep;
    failure.deviceStep = *failed;
    failure.baudRate = baudRate;
    return failure;
}

#pragma once
// A terminal device on this computer (COM<n> through the port map, or a device path), driven
// by CSerialPort: exclusive open, locking, low latency, reading on the owner's thread, the
// writer thread, whose frames may still be on their way after SendBytes (QueuedWrites).

#include <optional>
#include <string>

#include "serial/transport/SerialPort.h"
#include "serial/transport/Transport.h"

class CLocalTerminalTransport final : public ITransport, private IQueuedWrites {
public:
    // device: the path the port map gave the port; none when its number has no device, which
    // Open then reports as such.
    explicit CLocalTerminalTransport(std::optional<std::string> device)
        : device_(std::move(device)) {}

    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                          int dataBits, int stopBits, int writeBufferSize) override;
    bool StartWorkers() override { return port_.StartWorkers(); }
    int InputDescriptor() const override { return port_.InputDescriptor(); }
    void PullInput(bool hangUpSeen) override { port_.PullInput(hangUpSeen); }
    bool TakeDeviceLoss() override { return port_.TakeDeviceLoss(); }
    std::span<const std::uint8_t> Received() const override { return port_.Received(); }
    void Consume(std::size_t count) override { port_.Consume(count); }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        port_.SendBytes(bytes, length);
    }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override;
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        return port_.WaitUntilWritten(limit);
    }
    IQueuedWrites* QueuedWrites() override { return this; }

private:
    bool WriteInProgress() const override { return port_.WriteInProgress(); }
    int WriteDoneDescriptor() const override { return port_.WriteDoneDescriptor(); }
    std::optional<WriteFailure> LastWriteFailure() const override {
        return port_.LastWriteFailure();
    }
    void ClearWriteFailure() override { port_.ClearWriteFailure(); }
    void SetDropEarlyInput(bool drop) override { port_.SetDropEarlyInput(drop); }

    std::optional<std::string> device_;
    CSerialPort port_;
};

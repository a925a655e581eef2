/*
 * Puts a CSerialPort behind the ITransport interface. Apart from Open, each call goes straight to
 * the port with its arguments and result unchanged, so the port's own rules on threads and call
 * order apply here too.
 */
#pragma once
// A terminal device on this computer (COM<n> through the port map, or a device path), driven
// by CSerialPort: exclusive open, locking, low latency, the reader and writer threads.

#include "serial/SerialPort.h"
#include "serial/Transport.h"

class CLocalTerminalTransport final : public ITransport {
public:
    // Looks up the device first and, for the active system console, returns with systemConsole set
    // and opened false, without touching port_. Otherwise the port opens it with a fixed event
    // mask.
    SerialOpenResult Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate,
                          char parity, int dataBits, int stopBits, int writeBufferSize) override;
    int StartWorkers(CSerialPort::Reading reading) override { return port_.StartWorkers(reading); }
    int InputDescriptor() const override { return port_.InputDescriptor(); }
    void PullInput(bool hangUpSeen) override { port_.PullInput(hangUpSeen); }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        port_.SendBytes(bytes, length);
    }
    std::uint32_t TakeReceived(std::uint8_t* destination) override {
        return port_.TakeReceived(destination);
    }
    std::string SetBaudRate(std::uint32_t baudRate) override { return port_.SetBaudRate(baudRate); }
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        return port_.WaitUntilWritten(limit);
    }
    bool WriteInProgress() const override { return port_.WriteInProgress(); }
    int WriteDoneDescriptor() const override { return port_.WriteDoneDescriptor(); }
    std::optional<WriteFailure> LastWriteFailure() const override {
        return port_.LastWriteFailure();
    }
    void ClearWriteFailure() override { port_.ClearWriteFailure(); }
    void SetDropEarlyInput(bool drop) override { port_.SetDropEarlyInput(drop); }

private:
    // Held by value, so the port lives exactly as long as this transport.
    CSerialPort port_;
};

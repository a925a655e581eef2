// The real serial port behind the engine's link interface.

#include "serial/SerialPort.h"
#include "update/SerialLink.h"

namespace {

class CSerialPortLink final : public ISerialLink {
public:
    SerialOpenResult Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate,
                          char parity, int dataBits, int stopBits, std::uint32_t eventMask,
                          int writeBufferSize) override {
        return port_.Open(owner, portNumber, baudRate, parity, dataBits, stopBits, eventMask,
                          writeBufferSize);
    }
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
    CSerialPort port_;
};

}  // namespace

SerialLinkFactory RealSerialLinkFactory() {
    return [] { return std::make_unique<CSerialPortLink>(); };
}

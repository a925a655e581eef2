// The real serial port behind the engine's link interface.

#include "serial/SerialPort.h"
#include "update/SerialLink.h"

namespace {

class CSerialPortLink final : public ISerialLink {
public:
    int Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate, char parity,
             int dataBits, int stopBits, std::uint32_t eventMask, int writeBufferSize) override {
        return port_.Open(owner, portNumber, baudRate, parity, dataBits, stopBits, eventMask,
                          writeBufferSize);
    }
    int StartWorkers() override { return port_.StartWorkers(); }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        port_.SendBytes(bytes, length);
    }
    std::uint32_t TakeReceived(std::uint8_t* destination) override {
        return port_.TakeReceived(destination);
    }
    void SetBaudRate(std::uint32_t baudRate) override { port_.SetBaudRate(baudRate); }

private:
    CSerialPort port_;
};

}  // namespace

SerialLinkFactory RealSerialLinkFactory() {
    return [] { return std::make_unique<CSerialPortLink>(); };
}

// The real ports behind the engine's link interface: a transport chosen by the port's address.

#include "serial/TransportFactory.h"
#include "update/SerialLink.h"

namespace {

class CTransportLink final : public ISerialLink {
public:
    explicit CTransportLink(NetworkOptions network) : network_(std::move(network)) {}

    SerialOpenResult Open(ISerialOwner* owner, std::int32_t portNumber, std::uint32_t baudRate,
                          char parity, int dataBits, int stopBits, std::uint32_t /*eventMask*/,
                          int writeBufferSize) override {
        transport_ = MakeTransportForPort(portNumber, network_);
        transport_->SetDropEarlyInput(dropEarlyInput_);
        return transport_->Open(owner, portNumber, baudRate, parity, dataBits, stopBits,
                                writeBufferSize);
    }
    int StartWorkers(CSerialPort::Reading reading) override {
        return transport_ ? transport_->StartWorkers(reading) : 0;
    }
    int InputDescriptor() const override { return transport_ ? transport_->InputDescriptor() : -1; }
    void PullInput(bool hangUpSeen) override {
        if (transport_) {
            transport_->PullInput(hangUpSeen);
        }
    }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        if (transport_) {
            transport_->SendBytes(bytes, length);
        }
    }
    std::uint32_t TakeReceived(std::uint8_t* destination) override {
        if (!transport_) {
            destination[0] = 0;
            return 0;
        }
        return transport_->TakeReceived(destination);
    }
    std::string SetBaudRate(std::uint32_t baudRate) override {
        return transport_ ? transport_->SetBaudRate(baudRate) : std::string();
    }
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        return !transport_ || transport_->WaitUntilWritten(limit);
    }
    std::string SpeedChangeRefusal(std::uint32_t baudRate) const override {
        return transport_ ? transport_->SpeedChangeRefusal(baudRate) : std::string();
    }
    bool WriteInProgress() const override { return transport_ && transport_->WriteInProgress(); }
    int WriteDoneDescriptor() const override {
        return transport_ ? transport_->WriteDoneDescriptor() : -1;
    }
    std::optional<WriteFailure> LastWriteFailure() const override {
        return transport_ ? transport_->LastWriteFailure() : std::nullopt;
    }
    void ClearWriteFailure() override {
        if (transport_) {
            transport_->ClearWriteFailure();
        }
    }
    void SetDropEarlyInput(bool drop) override {
        dropEarlyInput_ = drop;
        if (transport_) {
            transport_->SetDropEarlyInput(drop);
        }
    }

private:
    NetworkOptions network_;
    std::unique_ptr<ITransport> transport_;
    // Kept here too: the session sets it once, before the first Open makes a transport.
    bool dropEarlyInput_ = false;
};

}  // namespace

SerialLinkFactory RealSerialLinkFactory(const NetworkOptions& network) {
    return [network] { return std::make_unique<CTransportLink>(network); };
}

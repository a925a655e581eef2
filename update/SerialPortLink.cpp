// The real ports behind the engine's link interface: a transport chosen by the port's address.
// The transports report failures as values; the engine takes them as the operator's sentences,
// which are made here from those values.

#include "serial/FailureTexts.h"
#include "serial/transport/TransportFactory.h"
#include "update/SerialLink.h"

namespace {

// What every link of one factory opens its ports with.
struct LinkSetup {
    CPortMap ports;
    NetworkOptions network;
};

// Forwards to the transport made by the latest Open. Before the first Open there is none, and the
// calls answer neutrally: -1 for a descriptor, an empty span for input, no failure text.
class CTransportLink final : public ISerialLink {
public:
    explicit CTransportLink(std::shared_ptr<const LinkSetup> setup) : setup_(std::move(setup)) {}

    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                          int dataBits, int stopBits, int writeBufferSize) override {
        // A second Open replaces the transport: the new one is made first, then the assignment
        // destroys the old one. The new one knows nothing of earlier settings, so they are handed
        // over again below.
        transport_ = MakeTransportForPort(portNumber, setup_->ports, setup_->network);
        transport_->SetDropEarlyInput(dropEarlyInput_);
        // Must come before Open, because a network port's waits end on this descriptor.
        transport_->SetStopDescriptor(stopDescriptor_);
        SerialOpenResult result =
            transport_->Open(portNumber, baudRate, parity, dataBits, stopBits, writeBufferSize);
        // The transport gives the fault only as a value; its sentence is added here and the rest
        // of the result passes through unchanged.
        if (result.configurationFault) {
            result.configurationFailure = DescribeDeviceStepFailure(*result.configurationFault);
        }
        return result;
    }
    int StartWorkers() override { return transport_ && transport_->StartWorkers() ? 1 : 0; }
    int InputDescriptor() const override { return transport_ ? transport_->InputDescriptor() : -1; }
    void PullInput(bool hangUpSeen) override {
        if (transport_) {
            transport_->PullInput(hangUpSeen);
        }
    }
    bool TakeDeviceLoss() override { return transport_ && transport_->TakeDeviceLoss(); }
    std::span<const std::uint8_t> Received() const override {
        return transport_ ? transport_->Received() : std::span<const std::uint8_t>();
    }
    void Consume(std::size_t count) override {
        if (transport_) {
            transport_->Consume(count);
        }
    }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        if (transport_) {
            transport_->SendBytes(bytes, length);
        }
    }
    std::string SetBaudRate(std::uint32_t baudRate) override {
        return transport_ ? Sentence(transport_->SetBaudRate(baudRate)) : std::string();
    }
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        // With no transport no frame can be outstanding, so the answer is true at once rather than
        // a timeout.
        return !transport_ || transport_->WaitUntilWritten(limit);
    }
    std::string SpeedChangeRefusal(std::uint32_t baudRate) const override {
        return transport_ ? Sentence(transport_->SpeedChangeRefusal(baudRate)) : std::string();
    }
    bool SpeedFailureStopsTransfer() const override {
        return transport_ && transport_->SpeedFailureStopsTransfer();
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
    // Only remembered: a transport already made keeps the descriptor it was given, and the new one
    // counts from the next Open.
    void SetStopDescriptor(int descriptor) override { stopDescriptor_ = descriptor; }
    void SetDropEarlyInput(bool drop) override {
        dropEarlyInput_ = drop;
        // Unlike the stop descriptor, this also reaches a port that is already open.
        if (transport_) {
            transport_->SetDropEarlyInput(drop);
        }
    }

private:
    // No failure becomes the empty string, which the link interface defines as success or no
    // refusal.
    static std::string Sentence(const std::optional<SpeedChangeFailure>& failure) {
        return failure ? DescribeSpeedChangeFailure(*failure) : std::string();
    }

    // Shared with the factory and its other links; const, so no link can alter what the next one
    // opens with, and it outlives the factory if a link does.
    std::shared_ptr<const LinkSetup> setup_;
    std::unique_ptr<ITransport> transport_;
    // Kept here too: the session sets it once, before the first Open makes a transport.
    bool dropEarlyInput_ = false;
    int stopDescriptor_ = -1;
};

}  // namespace

// Both arguments are taken by value, so changes the caller makes to its own port map later do not
// reach the links.
SerialLinkFactory RealSerialLinkFactory(CPortMap ports, NetworkOptions network) {
    // Kept once for every link the factory makes.
    auto setup = std::make_shared<const LinkSetup>(LinkSetup{std::move(ports), std::move(network)});
    // Copies of the returned function share one setup, while each call makes a separate link that
    // has no transport until its Open.
    return [setup] { return std::make_unique<CTransportLink>(setup); };
}

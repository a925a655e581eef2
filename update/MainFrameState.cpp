#include "update/MainFrameState.h"

#include <array>
#include <cerrno>
#include <thread>

#include "serial/PortProbe.h"
#include "serial/SerialOwner.h"
#include "update/BoardCatalogue.h"

namespace {

constexpr std::int32_t kLowestPort = 1;
constexpr std::int32_t kHighestPort = 255;

// The probe: "SS" with the character codes of the digits 1 and 6.
constexpr char kProbeCommand[] = "SS, B49,B54,";

void SleepFor(std::chrono::milliseconds pause) {
    if (pause.count() > 0) {
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace

CMainFrameState::CMainFrameState(IUpdateEvents& events, IProbeSchedule& probe, ISerialOwner& owner,
                                 SerialLinkFactory makeSerialPort)
    : events_(events),
      probe_(probe),
      owner_(owner),
      makeSerialPort_(std::move(makeSerialPort)),
      pause_(&SleepFor) {}

CMainFrameState::~CMainFrameState() {
    DisconnectPort();
}

void CMainFrameState::Initialise(std::string_view monitorPortSetting, bool probePorts) {
    waitingForCompletion_ = 0;
    portNumber_ = PortNumberFromSetting(monitorPortSetting);
    recordId_ = kInitialRecordId;
    serialPort_.reset();
    if (probePorts) {
        ProbePorts();
    }
}

bool CMainFrameState::SendCommand(std::string_view text, std::chrono::milliseconds pause) {
    if (!serialPort_) {
        return false;
    }
    CommandFrame frame;
    if (!EncodeCommandFrame(text, recordId_, frame)) {
        return false;
    }
    return SendFrame(frame, pause);
}

bool CMainFrameState::SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause) {
    if (!serialPort_ || frame.length == 0) {
        return false;
    }
    if (scheduler_ != nullptr && (pause.count() > 0 || scheduler_->Holding())) {
        scheduler_->SendAfter(pause, frame);
        return true;
    }
    pause_(pause);
    WriteFrame(frame);
    return true;
}

void CMainFrameState::WriteFrame(const CommandFrame& frame) {
    // A Break connection may have come while the frame waited for its pause.
    if (serialPort_) {
        serialPort_->SendBytes(frame.bytes.data(), static_cast<int>(frame.length));
    }
}

void CMainFrameState::OnCommReceived(std::uint32_t /*byteCount*/, std::int32_t fromPort) {
    if (fromPort < kLowestPort || fromPort > kHighestPort || !serialPort_) {
        return;
    }
    FeedPendingBytes();
}

bool CMainFrameState::HasPendingBytes() const {
    return serialPort_ && !serialPort_->Received().empty();
}

void CMainFrameState::FeedPendingBytes() {
    // The decoder is fed straight from the link's receive buffer. A reply may make the engine
    // send a frame after a pause, or raise a box; the bytes behind that reply wait there until
    // the frame is out or the box is closed, as they did when the pause was slept and the box
    // was modal. A reply's handler may receive on the link (a remote speed change) or change it,
    // so the bytes are looked up afresh after every reply.
    while (serialPort_ && !(scheduler_ != nullptr && scheduler_->Holding())) {
        const std::span<const std::uint8_t> bytes = serialPort_->Received();
        if (bytes.empty()) {
            return;
        }
        std::size_t fed = 0;
        std::optional<ReplyMessage> reply;
        while (fed < bytes.size() && !reply) {
            if (replyDecoder_.FeedByte(bytes[fed++])) {
                reply = replyDecoder_.JoinFrame();
            }
        }
        serialPort_->Consume(fed);
        if (reply) {
            DispatchReply(*reply, *this);
        }
    }
}

std::uint32_t CMainFrameState::DiscardReceived() {
    std::uint32_t dropped = 0;
    if (serialPort_) {
        for (auto bytes = serialPort_->Received(); !bytes.empty();
             bytes = serialPort_->Received()) {
            dropped += static_cast<std::uint32_t>(bytes.size());
            serialPort_->Consume(bytes.size());
        }
    }
    replyDecoder_.Reset();
    return dropped;
}

void CMainFrameState::OnTimer(int /*timerId*/) {
    SendCommand(kProbeCommand, kProbePause);
}

void CMainFrameState::ProbePorts() {
    PortProbeResult probe = ProbePortsWithReasons(portMap_);
    portNames_ = std::move(probe.portNames);
    unavailablePorts_ = std::move(probe.unavailable);
}

void CMainFrameState::ConnectPort() {
    if (portNumber_ < kLowestPort || portNumber_ > kHighestPort || serialPort_) {
        return;
    }
    auto port = makeSerialPort_();
    lastOpen_ = port->Open(&owner_, portNumber_, kConnectBaudRate, kConnectParity, kConnectDataBits,
                           kConnectStopBits, kConnectWriteBufferSize);
    if (!lastOpen_.opened) {
        return;
    }
    ReportCommFailure(lastOpen_.configurationFailure);
    // A port whose writer cannot run would look connected and never send a frame whole.
    if (port->StartWorkers() != 1) {
        lastOpen_.opened = false;
        lastOpen_.openError = EAGAIN;
        return;
    }
    port->SetDropEarlyInput(dropEarlyReplies_);
    serialPort_ = std::move(port);
    events_.OnUpdateEvent(engine::Connected{portNumber_});
}

void CMainFrameState::DisconnectPort() {
    // What was received and not yet fed goes with the port.
    serialPort_.reset();
}

void CMainFrameState::OnLink() {
    if (OnUpdateLink()) {
        ConnectPort();
    }
}

void CMainFrameState::OnBreakConnection() {
    if (!OnUpdateBreakConnection()) {
        return;
    }
    DisconnectPort();
    events_.OnUpdateEvent(engine::Disconnected{});
}

void CMainFrameState::OnDeviceLost(std::int32_t lostPort) {
    if (!IsConnected() || lostPort != portNumber_) {
        return;
    }
    DisconnectPort();
    events_.OnUpdateEvent(engine::ConnectionLost{lostPort});
}

void CMainFrameState::StopProbeTimer() {
    probe_.StopProbing();
}

void CMainFrameState::OnBoardCodeReply(std::span<const std::uint8_t> message) {
    waitingForCompletion_ = 0;
    if (activeView_ == nullptr) {
        return;
    }
    std::string code = FirstWord(message.data(), message.size());
    const bool normalised = NormaliseBoardCode(code);
    activeView_->StartTransfer(code, normalised);
}

void CMainFrameState::OnBlockAck(std::span<const std::uint8_t> /*message*/) {
    if (activeView_ != nullptr) {
        activeView_->SendNextBlock();
    }
}

void CMainFrameState::OnCompletionReply() {
    // Nothing changes before the completion is reported, with its box (ShowCompletionBox).
}

void CMainFrameState::ShowCompletionBox() {
    events_.OnUpdateEvent(engine::Completed{engine::CompletedBy::CompletionReply});
}

void CMainFrameState::ReportCommFailure(const std::string& text) {
    if (!text.empty()) {
        events_.OnUpdateEvent(engine::DeviceCallFailed{text});
    }
}

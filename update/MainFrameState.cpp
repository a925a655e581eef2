#include "update/MainFrameState.h"

#include <array>
#include <cstdio>
#include <thread>

#include "protocol/CommandFrame.h"
#include "serial/PortProbe.h"
#include "serial/SerialOwner.h"
#include "update/BoardCatalogue.h"
#include "update/EngineTexts.h"
#include "update/Screen.h"
#include "update/UpdateViewState.h"

namespace {

// TakeReceived hands out at most a whole ring and a NUL after it.
constexpr std::size_t kReceiveBufferSize = 4096;
constexpr std::int32_t kLowestPort = 1;
constexpr std::int32_t kHighestPort = 255;

// The probe: "SS" with the character codes of the digits 1 and 6.
constexpr char kProbeCommand[] = "SS, B49,B54,";

void SleepFor(std::chrono::milliseconds pause) {
    if (pause.count() > 0) {
        std::this_thread::sleep_for(pause);
    }
}

std::string ComCaption(std::int32_t portNumber) {
    char caption[32];
    std::snprintf(caption, sizeof caption, kComCaptionFormat, portNumber);
    return caption;
}

}  // namespace

CMainFrameState::CMainFrameState(IScreen& screen, ISerialOwner& owner,
                                 SerialLinkFactory makeSerialPort)
    : screen_(screen),
      owner_(owner),
      makeSerialPort_(std::move(makeSerialPort)),
      pause_(&SleepFor) {}

CMainFrameState::~CMainFrameState() {
    DisconnectPort();
}

void CMainFrameState::Initialise(std::string_view monitorPortSetting) {
    portNumber = 1;
    waitingForCompletion = 0;
    portNumber = PortNumberFromSetting(monitorPortSetting);
    recordId = kInitialRecordId;
    serialPort.reset();
    ProbePorts();
}

bool CMainFrameState::SendCommand(std::string_view text, std::chrono::milliseconds pause) {
    if (!serialPort) {
        return false;
    }
    CommandFrame frame;
    if (!EncodeCommandFrame(text, recordId, frame)) {
        return false;
    }
    pause_(pause);
    // The pause may have run a nested event loop in a front end that pumps while waiting; the
    // port can be gone by now.
    if (!serialPort) {
        return false;
    }
    serialPort->SendBytes(frame.bytes.data(), static_cast<int>(frame.length));
    return true;
}

void CMainFrameState::OnCommReceived(std::uint32_t /*byteCount*/, std::int32_t fromPort) {
    if (fromPort < kLowestPort || fromPort > kHighestPort || !serialPort) {
        return;
    }
    std::array<std::uint8_t, kReceiveBufferSize> received;
    const std::uint32_t count = serialPort->TakeReceived(received.data());
    if (count == 0) {
        return;
    }
    if (pendingHead_ == pendingBytes_.size()) {
        pendingBytes_.clear();
        pendingHead_ = 0;
    }
    pendingBytes_.insert(pendingBytes_.end(), received.begin(), received.begin() + count);
    FeedPendingBytes();
}

void CMainFrameState::FeedPendingBytes() {
    // A handler may show a modal box whose event loop runs a nested OnCommReceived: that call
    // appends behind the bytes still queued here and feeds from the same front, so the decoder
    // sees every byte once and in arrival order.
    while (pendingHead_ < pendingBytes_.size()) {
        const std::uint8_t byte = pendingBytes_[pendingHead_++];
        if (replyDecoder.FeedByte(byte)) {
            replyDecoder.DispatchReply(*this);
        }
    }
}

void CMainFrameState::OnTimer(int /*timerId*/) {
    SendCommand(kProbeCommand, kProbePause);
}

void CMainFrameState::ProbePorts() {
    for (std::int32_t n = kLowestPort; n <= kHighestPort; ++n) {
        if (CanOpenExclusively(n)) {
            portNames.push_back(ComDeviceName(n));
        }
    }
}

void CMainFrameState::ConnectPort() {
    if (portNumber < kLowestPort || portNumber > kHighestPort || serialPort) {
        return;
    }
    serialPort = makeSerialPort_();
    if (serialPort->Open(&owner_, portNumber, kConnectBaudRate, kConnectParity, kConnectDataBits,
                         kConnectStopBits, kConnectEventMask, kConnectWriteBufferSize) == 1) {
        serialPort->StartWorkers();
        screen_.SetCaption(ComCaption(portNumber));
    } else {
        serialPort.reset();
    }
}

void CMainFrameState::DisconnectPort() {
    serialPort.reset();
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
    screen_.SetCaption(kNoConnectionCaption);
}

void CMainFrameState::StopProbeTimer() {
    screen_.StopTimer(kProbeTimerId);
}

void CMainFrameState::OnBoardCodeReply(const std::uint8_t* message, std::size_t length) {
    waitingForCompletion = 0;
    if (activeView_ == nullptr) {
        return;
    }
    std::string code = FirstWord(message, length);
    codeNormalised_ = NormaliseBoardCode(code);
    activeView_->boardCode = std::move(code);
    activeView_->StartTransfer();
}

void CMainFrameState::OnBlockAck(const std::uint8_t* /*message*/, std::size_t /*length*/) {
    if (activeView_ != nullptr) {
        activeView_->SendNextBlock();
    }
}

void CMainFrameState::OnCompletionReply() {
    if (activeView_ != nullptr) {
        activeView_->ShowCompletion();
    }
}

void CMainFrameState::ShowCompletionBox() {
    screen_.ShowMessageBox(kCompletionBoxText, kApplicationTitle, BoxIcon::None);
}

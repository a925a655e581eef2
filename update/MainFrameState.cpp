/*
 * Lets the connection flag, the record id and the completion gate decide which frames go out and
 * which replies count. A reply is classified first; it then stops the probe, starts or continues
 * the active view's transfer, or ends the wait for completion. The view sends its blocks back
 * through SendFrame, so acknowledgements and blocks drive each other in turn. No frame is asked
 * for until OnConnected has run.
 */
#include "update/MainFrameState.h"

#include "serial/PortProbe.h"
#include "update/BoardCatalogue.h"

namespace {

// The probe: "SS" with the character codes of the digits 1 and 6.
constexpr char kProbeCommand[] = "SS, B49,B54,";

}  // namespace

CMainFrameState::CMainFrameState(IUpdateEvents& events, IProbeSchedule& probe, ILineActions& line)
    : events_(events), probe_(probe), line_(line) {}

void CMainFrameState::Initialise(std::string_view monitorPortSetting) {
    waitingForCompletion_ = 0;
    portNumber_ = PortNumberFromSetting(monitorPortSetting);
    recordId_ = kInitialRecordId;
    connected_ = false;
}

bool CMainFrameState::SendCommand(std::string_view text, std::chrono::milliseconds pause) {
    if (!connected_) {
        return false;
    }
    CommandFrame frame;
    // The id is whatever SetRecordId left last, so a probe sent after a transfer carries that
    // transfer's id rather than kInitialRecordId.
    if (!EncodeCommandFrame(text, recordId_, frame)) {
        return false;
    }
    return SendFrame(frame, pause);
}

bool CMainFrameState::SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause) {
    // Checked here as well because the view hands over its block frames directly, without passing
    // through SendCommand.
    if (!connected_ || frame.length == 0) {
        return false;
    }
    line_.SendFrame(pause, frame);
    return true;
}

void CMainFrameState::OnReply(const ReplyMessage& reply) {
    switch (MeaningOf(reply, IsWaitingForCompletion())) {
        case ReplyMeaning::BoardCode:
            StopProbeTimer();
            OnBoardCodeReply(reply.bytes);
            return;
        case ReplyMeaning::BlockAck:
            StopProbeTimer();
            OnBlockAck(reply.bytes);
            return;
        case ReplyMeaning::ProbeAnswered:
            StopProbeTimer();
            return;
        case ReplyMeaning::Completion:
            OnCompletionReply();
            // The gate closes before Completed goes out, so a listener that asks during the event
            // already finds the wait over.
            SetWaitingForCompletion(false);
            ShowCompletionBox();
            return;
        case ReplyMeaning::Nothing:
            return;
    }
}

void CMainFrameState::OnTimer(int /*timerId*/) {
    SendCommand(kProbeCommand, kProbePause);
}

void CMainFrameState::OnConnected() {
    connected_ = true;
    events_.OnUpdateEvent(engine::Connected{portNumber_});
}

void CMainFrameState::OnBreakConnection() {
    if (!OnUpdateBreakConnection()) {
        return;
    }
    connected_ = false;
    events_.OnUpdateEvent(engine::Disconnected{});
}

void CMainFrameState::OnDeviceLost(std::int32_t lostPort) {
    // A second report of the same loss stops here, since the first one cleared connected_.
    if (!IsConnected() || lostPort != portNumber_) {
        return;
    }
    connected_ = false;
    events_.OnUpdateEvent(engine::ConnectionLost{lostPort});
}

void CMainFrameState::StopProbeTimer() {
    probe_.StopProbing();
}

void CMainFrameState::OnBoardCodeReply(std::span<const std::uint8_t> message) {
    // A new board code cancels a completion still awaited, even when there is no view to start a
    // transfer.
    waitingForCompletion_ = 0;
    if (activeView_ == nullptr) {
        return;
    }
    std::string code = FirstWord(message.data(), message.size());
    boardReplyRest_ = AfterFirstWord(message.data(), message.size());
    boardReply_.assign(reinterpret_cast<const char*>(message.data()), message.size());
    // Stored before normalisation can rewrite `code`, and before StartTransfer, during which the
    // view reads the reported code and the rest of the reply.
    reportedCode_ = code;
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
    // An empty text means the call worked, so callers can pass SetSpeed's result on unchecked.
    if (!text.empty()) {
        events_.OnUpdateEvent(engine::DeviceCallFailed{text});
    }
}

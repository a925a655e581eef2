/*
 * Moves the conversation on by one step for each call from outside, and never waits. A speed
 * change cuts a step in two: awaitedSpeed_ remembers what the change was for, and OnSpeedChanged
 * picks the work up again. A board-code reply runs through Identify to a refusal, an unknown
 * board's answer or a plan; TakePlan loads the plan's images into transfer_, and from then on each
 * block acknowledgement draws the next step, which Carry turns into frames, the completion wait
 * and events.
 */
#include "update/engine/UpdateEngine.h"

#include <utility>

#include "update/engine/ReplyTable.h"

// Members are built in the order the class declares them, so recordId_ must stay declared above
// transfer_, which takes it here.
CUpdateEngine::CUpdateEngine(IUpdateEvents& events, IEngineActions& actions,
                             const IImageSupply& images)
    : events_(events),
      actions_(actions),
      images_(images),
      probing_(actions),
      transfer_(recordId_) {}

// ---- Commands ----

void CUpdateEngine::Update() {
    if (connected_) {
        BeginProbing();
    }
}

void CUpdateEngine::BeginProbing() {
    // The receiver's boot loader listens at the probe's speed, whatever the last update left.
    awaitedSpeed_ = AwaitedSpeed::Probe;
    // awaitedSpeed_ is set before this call: an answer given from inside SetSpeed would otherwise
    // find None and be dropped, and probing would not start.
    actions_.SetSpeed(kProbeBaudRate);
}

bool CUpdateEngine::SendCommand(std::string_view text, std::chrono::milliseconds pause) {
    if (!connected_) {
        return false;
    }
    CommandFrame frame;
    if (!EncodeCommandFrame(text, recordId_, frame)) {
        return false;
    }
    return SendFrame(frame, pause);
}

// True means the frame was handed to actions_, not that it has gone out. The connection is checked
// here as well because Carry comes straight to this method, past SendCommand's check.
bool CUpdateEngine::SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause) {
    if (!connected_ || frame.length == 0) {
        return false;
    }
    actions_.SendFrame(pause, frame);
    return true;
}

// ---- What happened ----

void CUpdateEngine::OnReply(const ReplyMessage& reply) {
    switch (MeaningOf(reply, gate_.Waiting())) {
        case ReplyMeaning::BoardCode:
            probing_.Stop();
            OnBoardCodeReply(reply.bytes);
            return;
        case ReplyMeaning::BlockAck:
            probing_.Stop();
            OnBlockAck();
            return;
        case ReplyMeaning::ProbeAnswered:
            probing_.Stop();
            return;
        case ReplyMeaning::Completion:
            OnCompletionReply();
            return;
        case ReplyMeaning::Nothing:
            return;
    }
}

void CUpdateEngine::OnProbeTick() {
    SendCommand(CProbing::kProbeCommand, CProbing::kPause);
}

void CUpdateEngine::OnSpeedChanged(const std::string& failure) {
    // The wait is cleared before any work is done, so one request takes one answer; a second or
    // unasked one finds None and is ignored.
    switch (std::exchange(awaitedSpeed_, AwaitedSpeed::None)) {
        case AwaitedSpeed::None:
            return;
        case AwaitedSpeed::Probe:
            // Probing starts whether or not the speed was set; a failure just travels along in
            // UpdateStarted.
            probing_.Start();
            Report(engine::UpdateStarted{failure});
            return;
        case AwaitedSpeed::Fast:
            // Blocks at a speed the far end is known not to run at would only garble the
            // receiver's memory: such a line ends the update here, before any block.
            if (!failure.empty() && line_.speedFailureStopsTransfer) {
                Report(engine::SpeedNotSet{boardCode_, failure});
                return;
            }
            // Reached with a failure only when the line does not stop for one: it is reported and
            // the transfer goes ahead regardless. An empty text reports nothing.
            ReportCommFailure(failure);
            TakePlan(plan_);
            return;
    }
}

void CUpdateEngine::OnConnected(LineFacts line) {
    connected_ = true;
    line_ = std::move(line);
    Report(engine::Connected{portNumber_});
}

void CUpdateEngine::OnBreakConnection() {
    if (!connected_) {
        return;
    }
    connected_ = false;
    Report(engine::Disconnected{});
}

// News of another port is ignored: while portNumber_ is 1, the loss of port 3 leaves the
// connection up.
void CUpdateEngine::OnDeviceLost(std::int32_t lostPort) {
    if (!connected_ || lostPort != portNumber_) {
        return;
    }
    connected_ = false;
    Report(engine::ConnectionLost{lostPort});
}

void CUpdateEngine::ReportCommFailure(const std::string& text) {
    if (!text.empty()) {
        Report(engine::DeviceCallFailed{text});
    }
}

// ---- Identification ----

void CUpdateEngine::OnBoardCodeReply(std::span<const std::uint8_t> message) {
    // A new board code starts afresh, so a completion still awaited from an earlier transfer must
    // no longer count.
    gate_.Close();
    reply_ = ReadBoardCodeReply(message);
    StartTransfer();
}

void CUpdateEngine::StartTransfer() {
    boardCode_ = reply_.code;
    // Comes before the identification, so that a refusal, which returns early, does not leave an
    // earlier transfer's dual mode behind.
    transfer_.EndDualMode();
    const IdentificationRules rules{expectedBoards_, identifyOnly_, connected_, &line_};
    Identification found = Identify(reply_, rules, images_);
    if (auto* refusal = std::get_if<UpdateEvent>(&found)) {
        Report(*refusal);
        return;
    }
    if (auto* unknown = std::get_if<UnknownBoardIdentified>(&found)) {
        Report(engine::Identified{unknown->identity});
        Report(engine::IdentifyEnded{});
        return;
    }
    TransferPlan& plan = std::get<TransferPlan>(found);
    // `plan` refers into `found`, which ends with this call, so a plan that has to wait is copied
    // to plan_.
    if (plan.switchSpeed && connected_ && !identifyOnly_) {
        // The transfer goes on once the line has answered the speed change.
        plan_ = plan;
        awaitedSpeed_ = AwaitedSpeed::Fast;
        actions_.SetSpeed(kFastBaudRate);
        return;
    }
    TakePlan(plan);
}

void CUpdateEngine::TakePlan(const TransferPlan& plan) {
    if (plan.dualMode) {
        transfer_.SetDualImages(plan.image, plan.secondImage);
    } else {
        transfer_.SetImage(plan.image);
    }
    if (plan.label != nullptr) {
        modelLabel_ = plan.label;
    }
    imageLetter_ = plan.imageLetter;
    // The speed the plan calls for, not always the one in force: when identifying only, a plan
    // with switchSpeed reports 115200 though no change was asked for.
    baudRate_ = plan.switchSpeed ? kFastBaudRate : kProbeBaudRate;
    if (identifyOnly_) {
        // The block and byte counts come from transfer_, so the images must be loaded before this
        // and Forget must wait until after it.
        UpdateIdentity identity = Identity();
        identity.wouldEnd = plan.wouldEnd;
        if (plan.wouldEnd == UpdateOutcome::MissingResource) {
            // No image to count: nothing could be sent.
            identity.blocks = 0;
            identity.bytes = 0;
        }
        Report(engine::Identified{identity});
        transfer_.Forget();
        Report(engine::IdentifyEnded{});
        return;
    }
    BeginTransfer();
}

UpdateIdentity CUpdateEngine::Identity() const {
    // Filled by position in the order of UpdateIdentity's fields. The last three land in fields of
    // one type, so swapping them would go unnoticed.
    UpdateIdentity identity{
        boardCode_, reply_.normalised,       modelLabel_,           imageLetter_,
        baudRate_,  transfer_.CountBlocks(), transfer_.TotalBytes()};
    identity.reply = reply_.rest;
    identity.reportedCode = reply_.reportedCode;
    // The banner is the line's to know: the session adds it.
    return identity;
}

// ---- The transfer and its end ----

void CUpdateEngine::BeginTransfer() {
    Report(engine::Identified{Identity()});
    Carry(transfer_.BeginTransfer());
}

void CUpdateEngine::OnBlockAck() {
    Carry(transfer_.SendNextBlock());
}

void CUpdateEngine::OnCompletionReply() {
    gate_.Close();
    Report(engine::Completed{engine::CompletedBy::CompletionReply});
}

// The event goes last, so a listener that looks at the engine while handling it finds the frame
// already asked for and the gate already open.
void CUpdateEngine::Carry(const BlockStep& step) {
    if (step.sendFrame) {
        SendFrame(transfer_.Frame(), step.pause);
    }
    if (step.awaitCompletion) {
        gate_.Open();
    }
    if (step.event) {
        Report(*step.event);
    }
}

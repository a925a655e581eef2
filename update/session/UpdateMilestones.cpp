/*
 * Follows an update from start to end and reports its milestones to the front end through the box
 * hold. Engine events enter at OnUpdateEvent, which records the identity, the last block and the
 * reply texts, and keeps at most one bounded wait armed. An outcome event or an expired wait ends
 * the update: both build a result with Finished and hand it to EndUpdate, which completes it from
 * the recorded state.
 */
#include "update/session/UpdateMilestones.h"

#include "update/session/SessionOptions.h"

using namespace session;

CUpdateMilestones::CUpdateMilestones(const SessionOptions& options, CBoxHold& boxes,
                                     IProbeSchedule& probe, const CUpdateEngine& engine,
                                     const CReceiverLine& line, CDepartureWatch& departure)
    : options_(options),
      boxes_(boxes),
      probe_(probe),
      engine_(engine),
      line_(line),
      departure_(departure) {}

void CUpdateMilestones::OnUpdateEvent(const UpdateEvent& event) {
    if (std::holds_alternative<engine::UpdateStarted>(event)) {
        OnUpdateStarted();
    } else if (const auto* identified = std::get_if<engine::Identified>(&event)) {
        OnUpdateIdentified(identified->identity);
    } else if (const auto* sent = std::get_if<engine::BlockSent>(&event)) {
        OnBlockSent(sent->block, sent->address);
    } else if (std::holds_alternative<engine::AwaitingCompletion>(event)) {
        OnAwaitingCompletion();
    } else if (const auto outcome = OutcomeOf(event)) {
        const auto* notSet = std::get_if<engine::SpeedNotSet>(&event);
        // Set before OnUpdateEnded because EndUpdate copies it into the result; an outcome other
        // than SpeedNotSet clears the text an earlier one left.
        refusalDetail_ = notSet != nullptr ? notSet->failure : std::string();
        OnUpdateEnded(*outcome, RefusedBoardCode(event));
    }
}

void CUpdateMilestones::OnUpdateStarted() {
    updateRunning_ = true;
    departure_.End();
    // Cleared so that an update ending before its first block or identity does not report those of
    // the update before it.
    lastBlock_ = 0;
    lastAddress_ = 0;
    identity_ = {};
    heardReply_.clear();
    heardBanner_.clear();
    Arm(Awaited::BoardCode, options_.boardCodeWait);
    boxes_.Emit(UpdateStarted{});
}

void CUpdateMilestones::OnUpdateIdentified(const UpdateIdentity& identity) {
    identity_ = identity;
    // The banner comes from the line's decoder, so it is added here before the identity is
    // emitted.
    identity_.banner = line_.Banner();
    heardReply_ = engine_.BoardReply();
    heardBanner_ = identity_.banner;
    boxes_.Emit(UpdateIdentified{identity_});
}

void CUpdateMilestones::OnBlockSent(std::uint32_t block, std::uint32_t address) {
    lastBlock_ = block;
    lastAddress_ = address;
    if (updateRunning_) {
        // Arming again restarts the time, so the bound applies to each block and not to the whole
        // transfer.
        Arm(Awaited::BlockAck, options_.blockAckWait);
    }
    boxes_.Emit(BlockSent{block, identity_.blocks, address});
}

void CUpdateMilestones::OnAwaitingCompletion() {
    if (updateRunning_) {
        Arm(Awaited::Completion, options_.completionWait);
    }
}

void CUpdateMilestones::OnUpdateEnded(UpdateOutcome outcome, const std::string& refusedCode) {
    // An outcome that arrives after a bounded wait already ended the update is ignored, which
    // keeps UpdateFinished to one per update.
    if (updateRunning_) {
        refusedCode_ = refusedCode;
        if (!refusedCode.empty()) {
            heardReply_ = engine_.BoardReply();
            heardBanner_ = line_.Banner();
        }
        EndUpdate(Finished(outcome, Awaited::Nothing, lastBlock_, lastAddress_));
    }
}

std::optional<CUpdateMilestones::Clock::time_point> CUpdateMilestones::WaitDue() const {
    if (awaited_ == Awaited::Nothing) {
        return std::nullopt;
    }
    return awaitedDue_;
}

void CUpdateMilestones::CheckBoundedWait() {
    if (awaited_ == Awaited::Nothing || boxes_.Holding() || Clock::now() < awaitedDue_) {
        return;
    }
    // Probing on would only make a stalled receiver's line busier.
    probe_.StopProbing();
    // A device that vanished while probing and never came back is what the operator must hear.
    const UpdateOutcome result = awaited_ == Awaited::BoardCode && !engine_.IsConnected()
                                     ? UpdateOutcome::DeviceLost
                                     : UpdateOutcome::TimedOut;
    // The time reported is the configured bound, not the measured time. awaited_ is read here
    // because EndUpdate clears it.
    UpdateFinished finished = Finished(result, awaited_, lastBlock_, lastAddress_, awaitedBound_);
    finished.unfinishedReplyBytes = line_.UnfinishedReplyBytes();
    EndUpdate(finished);
}

void CUpdateMilestones::Arm(Awaited awaited, std::chrono::milliseconds bound) {
    // A bound of zero also cancels the wait armed before it: with no block bound, the first block
    // still ends the board-code wait.
    if (bound.count() <= 0) {
        awaited_ = Awaited::Nothing;
        return;
    }
    awaited_ = awaited;
    awaitedBound_ = bound;
    awaitedDue_ = Clock::now() + bound;
}

// Names the wait still armed, so it has to be called before EndUpdate resets it.
UpdateFinished CUpdateMilestones::Finished(UpdateOutcome result) const {
    return Finished(result, awaited_, lastBlock_, lastAddress_);
}

UpdateFinished CUpdateMilestones::Finished(UpdateOutcome result, Awaited awaited,
                                           std::uint32_t block, std::uint32_t address,
                                           std::chrono::milliseconds waited) {
    UpdateFinished finished;
    finished.result = result;
    finished.awaited = awaited;
    finished.block = block;
    finished.address = address;
    finished.waited = waited;
    return finished;
}

void CUpdateMilestones::EndUpdate(UpdateFinished finished) {
    // A code the engine refused never reached an identity; its refusal named it.
    const bool refusedCode = finished.result == UpdateOutcome::UnknownBoard ||
                             finished.result == UpdateOutcome::MissingResource ||
                             finished.result == UpdateOutcome::SpeedFixed ||
                             finished.result == UpdateOutcome::SpeedNotSet ||
                             finished.result == UpdateOutcome::UnexpectedBoard;
    finished.boardCode = refusedCode ? refusedCode_ : identity_.boardCode;
    // Without a board code, as when nothing answered the probes, reply and banner stay empty.
    if (!finished.boardCode.empty()) {
        finished.reply = heardReply_;
        finished.banner = heardBanner_;
    }
    if (finished.result == UpdateOutcome::SpeedNotSet) {
        finished.detail = refusalDetail_;
    }
    finished.blocksOnLine = BlocksOnLine();
    lastBoardCode_ = finished.boardCode;
    // The running state and the wait are cleared before the event goes out, so the wait cannot
    // expire for an update already reported as finished.
    updateRunning_ = false;
    awaited_ = Awaited::Nothing;
    boxes_.Emit(finished);
}

std::uint32_t CUpdateMilestones::BlocksOnLine() const {
    const bool lastCut = line_.Writing() || line_.LastWriteFailure().has_value();
    // If block 7 was cut or is still being written, 6 are on the line. The test for zero keeps the
    // unsigned count from wrapping when a probe was cut before the first block.
    return lastCut && lastBlock_ > 0 ? lastBlock_ - 1 : lastBlock_;
}

/*
 * Turns a failed port write into a hold: Check classifies the failure, Hold reports it and ends
 * the update, Release lifts it.
 */
#include "update/session/WriteHold.h"

#include "serial/DeviceError.h"

using namespace session;

CWriteHold::Found CWriteHold::Check() {
    if (held_ || !line_.IsOpen() || line_.Writing()) {
        return Found::Nothing;
    }
    // Kept for Hold, which copies it into UpdateFinished, so Check has to run first.
    failure_ = line_.LastWriteFailure();
    if (!failure_) {
        return Found::Nothing;
    }
    return ClassifyTransferError(failure_->error) == TransferFault::DeviceGone ? Found::DeviceGone
                                                                               : Found::WriteFailed;
}

void CWriteHold::Hold() {
    held_ = true;
    probe_.StopProbing();
    // Goes out before EndUpdate, so the list line precedes UpdateFinished.
    events_.OnUpdateEvent(engine::WriteFailed{engine_.PortNumber()});
    if (milestones_.UpdateRunning()) {
        UpdateFinished finished = milestones_.Finished(UpdateOutcome::WriteFailed);
        finished.writeFailure = failure_;
        milestones_.EndUpdate(finished);
    }
}

void CWriteHold::Release() {
    // While the port is closed, the hold stays on.
    if (held_ && line_.IsOpen()) {
        line_.ClearWriteFailure();
        held_ = false;
    }
}

#include "update/session/WriteHold.h"

#include <cstdio>

#include "serial/DeviceError.h"
#include "update/EngineTexts.h"
#include "update/session/SessionOptions.h"

using namespace session;

CWriteHold::Found CWriteHold::Check() {
    const ISerialLink* port = frame_.SerialPort();
    if (held_ || port == nullptr || port->WriteInProgress()) {
        return Found::Nothing;
    }
    failure_ = port->LastWriteFailure();
    if (!failure_) {
        return Found::Nothing;
    }
    return ClassifyTransferError(failure_->error) == TransferFault::DeviceGone ? Found::DeviceGone
                                                                               : Found::WriteFailed;
}

void CWriteHold::Hold() {
    held_ = true;
    screen_.StopTimer(CMainFrameState::kProbeTimerId);
    const std::string format = options_.writeFailedFormat.empty() ? std::string(kWriteFailedFormat)
                                                                  : options_.writeFailedFormat;
    char line[256];
    std::snprintf(line, sizeof line, format.c_str(), frame_.PortNumber());
    screen_.AppendLine(line);
    screen_.SetCurrentLine(screen_.LineCount() - 1);
    if (milestones_.UpdateRunning()) {
        UpdateFinished finished = milestones_.Finished(UpdateResult::WriteFailed);
        finished.writeFailure = failure_;
        milestones_.EndUpdate(finished);
    }
}

void CWriteHold::Release() {
    if (held_ && frame_.IsConnected()) {
        frame_.SerialPort()->ClearWriteFailure();
        held_ = false;
    }
}

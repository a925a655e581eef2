/*
 * Turns the events of one update session into a PortRunStatus, and supplies the options and the
 * error text needed around that session. An update runs from Started through Identified and
 * BlockSent to Finished or Fail, each writing into the one shared status_. The first end recorded
 * holds: Fail and Finished both ask Over() before they set phase, reason and end time. The times
 * stay in the driver, and Refresh turns them into seconds on a copy of the status.
 */
#include "portrun/UpdateDriver.h"

#include <cerrno>
#include <utility>
#include <variant>

#include "portrun/ImageHashes.h"
#include "serial/DeviceError.h"

SessionOptions PortSessionOptions(const ResolvedPort& port, const CImageSource& images,
                                  std::chrono::milliseconds blockAckWait,
                                  std::chrono::milliseconds completionWait,
                                  const std::vector<std::string>& expectedBoards) {
    SessionOptions options;
    options.images = &images;
    // The session opens exactly the port it was given.
    options.portMap.SetConfigured({{port.comNumber, port.device}});
    options.portNumber = port.comNumber;
    options.probePorts = false;
    options.connectAtStart = true;
    options.blockAckWait = blockAckWait;
    options.completionWait = completionWait;
    options.dropRepliesBeforeFrameWhole = true;
    // A USB receiver switched off and on while probed vanishes and comes back.
    options.reopenVanishedDevice = true;
    options.expectedBoards = expectedBoards;
    return options;
}

std::string SessionStartFailure(int error) {
    // EMFILE is the process's own limit on open files, ENFILE the limit of the whole system.
    if (error == EMFILE || error == ENFILE) {
        return "no file descriptor is left for the port (" + DeviceErrorText(error) +
               "); run again with fewer ports, or raise the limit of open files (ulimit -n).";
    }
    return "no thread could be started for the port; run again with fewer ports.";
}

CUpdateDriver::CUpdateDriver(const ResolvedPort& port, const CImageSource& images,
                             std::chrono::milliseconds completionWait,
                             std::vector<std::string> expectedBoards, std::uint32_t restartLimit)
    : images_(images),
      comNumber_(port.comNumber),
      device_(port.device),
      naming_(NamingOf(port)),
      restartLimit_(restartLimit) {
    status_.port = port.name;
    status_.device = port.device;
    status_.completionWait = completionWait;
    status_.expectedBoards = std::move(expectedBoards);
}

// Reads only members that are const after construction, not status_, so it can run before the
// owner takes its lock.
std::optional<OpenFailureText> CUpdateDriver::ExplainOpenFailure(const SessionEvent& event) const {
    if (const auto* failed = std::get_if<session::ConnectFailed>(&event)) {
        return DescribeOpenFailure(failed->open, comNumber_, device_, naming_, SystemView::Real());
    }
    return std::nullopt;
}

// Carries over only what belongs to the port. firstBlock_ and finished_ keep their old values,
// which Refresh ignores until a block is counted or the update is over.
void CUpdateDriver::Renew() {
    PortRunStatus fresh;
    fresh.port = std::move(status_.port);
    fresh.device = std::move(status_.device);
    fresh.completionWait = status_.completionWait;
    fresh.expectedBoards = std::move(status_.expectedBoards);
    status_ = std::move(fresh);
    origin_.reset();
}

void CUpdateDriver::Started(std::chrono::milliseconds waited) {
    tenths_.Reset();
    status_.phase = PortPhase::Probing;
    status_.waited = waited;
}

bool CUpdateDriver::Identified(const session::UpdateIdentified& identified) {
    // The first identification is not counted as a restart. With a limit of 2, the second and
    // third codes raise restarts to 1 and 2, and the fourth makes it 3 and fails the update. With
    // no limit the count stays untouched.
    if (restartLimit_ != 0 && status_.identity && ++status_.restarts > restartLimit_) {
        Fail(FailureReason::RestartLoop);
        return false;
    }
    status_.identity = identified.identity;
    status_.boardCode = identified.identity.boardCode;
    NoteImageDigests(status_, images_);
    status_.phase = PortPhase::Transferring;
    return true;
}

bool CUpdateDriver::BlockSent(const session::BlockSent& block) {
    // A restarted transfer begins at block 1 again, so its transfer time starts afresh too.
    if (block.block == 1) {
        firstBlock_ = Clock::now();
    }
    status_.block = block.block;
    status_.address = block.address;
    return tenths_.Reached(block.block, block.blocks);
}

FailureReason CUpdateDriver::Finished(const session::UpdateFinished& finished) {
    if (!finished.boardCode.empty()) {
        status_.boardCode = finished.boardCode;
    }
    // The status counts what reached the line; a cut block is named apart.
    status_.block = finished.blocksOnLine;
    status_.address = finished.address;
    // If 41 blocks went out whole and block 42 was cut, block becomes 41 and cutBlock 42.
    if (finished.blocksOnLine < finished.block) {
        status_.cutBlock = finished.block;
        status_.cutAddress = finished.address;
    }
    status_.writeFailure = finished.writeFailure;
    status_.speedFailure = finished.detail;
    status_.unfinishedReplyBytes = finished.unfinishedReplyBytes;
    status_.waited = finished.waited;
    const FailureReason reason =
        FailureReasonOf(finished.result, finished.awaited, finished.unfinishedReplyBytes);
    // After an earlier Fail, such as RestartLoop, the status keeps that first reason, while the
    // caller still gets the one worked out from this event.
    if (reason != FailureReason::None) {
        Fail(reason);
    } else if (!Over()) {
        finished_ = Clock::now();
        status_.phase = PortPhase::Completed;
        status_.reason = FailureReason::None;
    }
    return reason;
}

bool CUpdateDriver::Fail(FailureReason reason) {
    if (Over()) {
        return false;
    }
    finished_ = Clock::now();
    status_.phase = PortPhase::Failed;
    status_.reason = reason;
    return true;
}

bool CUpdateDriver::Over() const {
    return status_.phase == PortPhase::Completed || status_.phase == PortPhase::Failed;
}

// With the origin at 10 s, block 1 at 12 s and the end at 30 s, seconds is 20 and transferSeconds
// 18, however late `now` is.
void CUpdateDriver::Refresh(PortRunStatus& status, Clock::time_point now) const {
    const bool over = status.phase == PortPhase::Completed || status.phase == PortPhase::Failed;
    const Clock::time_point end = over ? finished_ : now;
    status.seconds = origin_ ? std::chrono::duration<double>(end - *origin_).count() : 0.0;
    status.transferSeconds =
        status.block > 0 ? std::chrono::duration<double>(end - firstBlock_).count() : 0.0;
}

/*
 * Carries one port through its update by driving a session and folding the session's events into a
 * status. OnSessionEvent changes the status under the mutex, queues milestones, and calls the
 * session or the `changed_` callback once the lock is released. The owner collects the queue with
 * TakeMilestones and reads the current state with Snapshot, which both take the lock themselves.
 * Push, Fail and Refresh take no lock and rely on the caller holding it. A run counts as ended
 * when the session reports its end or could not be started, which may be later than its result.
 */
#include "cli/PortRun.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "portrun/ImageHashes.h"
#include "portrun/OpenFailure.h"
#include "serial/DeviceError.h"
#include "update/session/EventVisit.h"

namespace {

// The options carry the address of `images`, not a copy, so the image source must outlive the
// session.
SessionOptions OptionsFor(const ResolvedPort& port, const UpdateArguments& arguments,
                          const CImageSource& images) {
    SessionOptions options;
    options.images = &images;
    // The session opens exactly the port it was given.
    options.portMap.SetConfigured({{port.comNumber, port.device}});
    options.portNumber = port.comNumber;
    options.probePorts = false;
    // The session connects without being asked; the update itself is requested in OnSessionEvent
    // when Connected arrives.
    options.connectAtStart = true;
    options.boardCodeWait = arguments.boardCodeWait;
    options.blockAckWait = arguments.blockAckWait;
    options.completionWait = arguments.completionWait;
    options.dropRepliesBeforeFrameWhole = true;
    // A USB receiver switched off and on while probed vanishes and comes back: waited for
    // within --wait.
    options.reopenVanishedDevice = true;
    options.expectedBoards = arguments.expectedBoards;
    options.identifyOnly = arguments.identifyOnly;
    return options;
}

}  // namespace

// The session receives `*this` before the body has filled `status_`, so it must deliver no event
// until Start is called.
CPortRun::CPortRun(const ResolvedPort& port, const UpdateArguments& arguments,
                   const CImageSource& images, std::function<void()> changed)
    : boardCodeWait_(arguments.boardCodeWait),
      images_(images),
      comNumber_(port.comNumber),
      device_(port.device),
      naming_(NamingOf(port)),
      changed_(std::move(changed)),
      session_(*this, OptionsFor(port, arguments, images)) {
    status_.port = port.name;
    status_.device = port.device;
    status_.completionWait = arguments.completionWait;
    status_.expectedBoards = arguments.expectedBoards;
}

// Stop asks the session to end and Join waits for it, so that no event reaches a run whose members
// are being destroyed.
CPortRun::~CPortRun() {
    Stop();
    Join();
}

// Connecting is queued before the session starts, so it precedes whatever the session reports. The
// lock is dropped before session_.Start, since an event may arrive at once and needs it.
bool CPortRun::Start() {
    {
        std::lock_guard hold(mutex_);
        started_ = Clock::now();
        Push(PortEvent::Connecting);
    }
    if (session_.Start()) {
        return true;
    }
    std::lock_guard hold(mutex_);
    // EMFILE is the limit of this process and ENFILE that of the whole system; both mean no
    // descriptor is left.
    status_.openFailure = session_.StartError() == EMFILE || session_.StartError() == ENFILE
                              ? "no file descriptor is left for the port (" +
                                    DeviceErrorText(session_.StartError()) +
                                    "); run again with fewer ports, or raise the limit of open "
                                    "files (ulimit -n)."
                              : "no thread could be started for the port; run again with fewer "
                                "ports.";
    // The text has to be set before this call, because Fail queues a copy of the status. `ended_`
    // is set by hand here; otherwise only SessionEnded sets it.
    Fail(FailureReason::OpenFailed);
    ended_ = true;
    return false;
}

void CPortRun::Stop() {
    session_.Stop();
}

void CPortRun::Join() {
    session_.Join();
}

// Empties the queue under the lock, so a milestone is handed out once and in the order it was
// queued.
std::vector<CPortRun::Milestone> CPortRun::TakeMilestones() {
    std::lock_guard hold(mutex_);
    std::vector<Milestone> taken(milestones_.begin(), milestones_.end());
    milestones_.clear();
    return taken;
}

// The times are worked out on the copy, for this moment; the stored status is left as it was.
PortRunStatus CPortRun::Snapshot() const {
    std::lock_guard hold(mutex_);
    PortRunStatus status = status_;
    Refresh(status, Clock::now());
    return status;
}

bool CPortRun::Ended() const {
    std::lock_guard hold(mutex_);
    return ended_;
}

// Once the port has completed or failed, its clock stands still: a run that finished after 42 s
// still reports 42 when asked at 60 s. Transfer time counts from the first block and is 0 while no
// block was sent.
void CPortRun::Refresh(PortRunStatus& status, Clock::time_point now) const {
    const bool over = status.phase == PortPhase::Completed || status.phase == PortPhase::Failed;
    const Clock::time_point end = over ? finished_ : now;
    status.seconds = std::chrono::duration<double>(end - started_).count();
    status.transferSeconds =
        status.block > 0 ? std::chrono::duration<double>(end - firstBlock_).count() : 0.0;
}

// Stores a copy of the status, so callers update `status_` first. A waiting Progress is replaced
// by the next milestone if that is Progress too, unless the waiting one marks a new tenth. With
// blocks 5, 6 and 7 queued and 7 a new tenth, only 7 remains, and 8 is then added behind it. This
// keeps the queue short when nobody collects it for a while.
void CPortRun::Push(PortEvent event, bool newTenth) {
    news_ = news_ || event != PortEvent::Progress;
    Milestone milestone{event, status_, newTenth, std::chrono::system_clock::now()};
    Refresh(milestone.status, Clock::now());
    if (event == PortEvent::Progress && !milestones_.empty() &&
        milestones_.back().event == PortEvent::Progress && !milestones_.back().newTenth) {
        milestones_.back() = std::move(milestone);
        return;
    }
    milestones_.push_back(std::move(milestone));
}

// The first result stands: a later failure, such as the Interrupted that SessionEnded reports,
// changes nothing after completion or an earlier failure. `finished_` is set before Push because
// Refresh reads it as soon as the phase is Failed.
void CPortRun::Fail(FailureReason reason) {
    if (status_.phase == PortPhase::Completed || status_.phase == PortPhase::Failed) {
        return;
    }
    finished_ = Clock::now();
    status_.phase = PortPhase::Failed;
    status_.reason = reason;
    Push(PortEvent::Failed);
}

void CPortRun::OnSessionEvent(const SessionEvent& event) {
    // These only note what to do. The calls follow after the lock is released, since a callback
    // that reads the run takes the same mutex.
    bool stop = false;
    bool news = false;
    int boxToClose = 0;
    std::optional<OpenFailureText> openFailure;
    // Working out the reason reads sysfs and /proc, so it is done before the lock is taken and
    // Snapshot need not wait for it.
    if (const auto* failed = std::get_if<session::ConnectFailed>(&event)) {
        openFailure =
            DescribeOpenFailure(failed->open, comNumber_, device_, naming_, SystemView::Real());
    }
    {
        std::lock_guard hold(mutex_);
        const session::Overloaded handle{
            [&](const session::Connected& e) {
                // A device back from a re-plug resumes the probing already under way.
                if (!e.reopened) {
                    session_.Update();
                }
            },
            [&](const session::ConnectFailed&) {
                status_.openFailure = openFailure->text;
                Fail(openFailure->reason);
                stop = true;
            },
            [&](const session::UpdateStarted&) {
                updateRunning_ = true;
                status_.phase = PortPhase::Probing;
                status_.waited = boardCodeWait_;
                Push(PortEvent::Probing);
            },
            [&](const session::UpdateIdentified& e) {
                // The first identification is not a restart, as the left side is still false then.
                // With a limit of 2, the third repeat would end the run.
                if (status_.identity && ++status_.restarts > kRestartLimit) {
                    Fail(FailureReason::RestartLoop);
                    stop = true;
                    return;
                }
                status_.identity = e.identity;
                status_.boardCode = e.identity.boardCode;
                // Done before the push, so that the Identified milestone carries the result.
                NoteImageDigests(status_, images_);
                status_.phase = PortPhase::Transferring;
                Push(PortEvent::Identified);
            },
            [&](const session::BlockSent& e) {
                // Block 1 sets the clock anew, so after a restart the transfer time covers the
                // latest transfer only.
                if (e.block == 1) {
                    firstBlock_ = Clock::now();
                }
                status_.block = e.block;
                status_.address = e.address;
                Push(PortEvent::Progress, tenths_.Reached(e.block, e.blocks));
            },
            [&](const session::MessageBoxShown& e) { boxToClose = e.id; },
            [&](const session::UpdateFinished& e) {
                updateRunning_ = false;
                if (!e.boardCode.empty()) {
                    status_.boardCode = e.boardCode;
                }
                // The summary counts what reached the line; a cut block is named apart.
                status_.block = e.blocksOnLine;
                status_.address = e.address;
                // If 41 blocks reached the line and the session was at block 42, `block` becomes
                // 41 and `cutBlock` 42.
                if (e.blocksOnLine < e.block) {
                    status_.cutBlock = e.block;
                    status_.cutAddress = e.address;
                }
                status_.writeFailure = e.writeFailure;
                status_.speedFailure = e.detail;
                status_.unfinishedReplyBytes = e.unfinishedReplyBytes;
                status_.waited = e.waited;
                const FailureReason reason = FailureReasonOf(e);
                if (reason == FailureReason::None) {
                    finished_ = Clock::now();
                    status_.phase = PortPhase::Completed;
                    Push(PortEvent::Completed);
                } else {
                    Fail(reason);
                }
                stop = true;
            },
            [&](const session::Disconnected& e) {
                // During an update the update's own end follows and says more.
                if (e.deviceLost && !updateRunning_) {
                    Fail(FailureReason::DeviceLost);
                    stop = true;
                }
            },
            [&](const session::SessionEnded&) {
                Fail(FailureReason::Interrupted);
                ended_ = true;
            },
            session::IgnoreOtherKinds{}};
        std::visit(handle, event);
        // Progress alone waits for the main thread's next look; anything else wakes it.
        news = std::exchange(news_, false) || ended_;
    }
    // A message box is closed as soon as it is reported, without asking anyone; 0 means none was
    // shown.
    if (boxToClose != 0) {
        session_.BoxClosed(boxToClose);
    }
    if (stop) {
        session_.Stop();
    }
    if (news) {
        changed_();
    }
}

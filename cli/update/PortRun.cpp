/*
 * Turns the events of one port's update session into status changes and queued milestones. Events
 * arrive on the session's thread, the driver decides what each means for the port's status, and
 * the main thread collects the results through TakeMilestones, Snapshot and Ended. The status, the
 * queue and the two flags are shared by both threads under mutex_. Start comes first, and
 * SessionEnded marks the end of a session that did start.
 */
#include "cli/update/PortRun.h"

#include <optional>
#include <utility>
#include <variant>

#include "update/session/EventVisit.h"

namespace {

SessionOptions OptionsFor(const ResolvedPort& port, const UpdateArguments& arguments,
                          const CImageSource& images) {
    SessionOptions options = PortSessionOptions(port, images, arguments.blockAckWait,
                                                arguments.completionWait, arguments.expectedBoards);
    // A receiver switched off and on while probed is waited for within --wait.
    options.boardCodeWait = arguments.boardCodeWait;
    options.identifyOnly = arguments.identifyOnly;
    return options;
}

}  // namespace

// session_ is built last, so the driver, queue and flags that OnSessionEvent uses already exist
// when the session receives *this.
CPortRun::CPortRun(const ResolvedPort& port, const UpdateArguments& arguments,
                   const CImageSource& images, std::function<void()> changed)
    : boardCodeWait_(arguments.boardCodeWait),
      changed_(std::move(changed)),
      driver_(port, images, arguments.completionWait, arguments.expectedBoards, kRestartLimit),
      session_(*this, OptionsFor(port, arguments, images)) {}

// Join alone would wait for the update to end by itself, so Stop has to come first.
CPortRun::~CPortRun() {
    Stop();
    Join();
}

bool CPortRun::Start() {
    {
        // Connecting is queued before the session starts, so it precedes whatever the session
        // reports. The lock is released before session_.Start(), as events on the new thread need
        // it.
        std::lock_guard hold(mutex_);
        driver_.StartClock(Clock::now());
        Push(PortEvent::Connecting);
    }
    if (session_.Start()) {
        return true;
    }
    std::lock_guard hold(mutex_);
    driver_.Status().openFailure = SessionStartFailure(session_.StartError());
    Fail(FailureReason::OpenFailed);
    // Without a session thread no SessionEnded will arrive. Unless the flag is set here,
    // CPortRuns::WaitAndCheck would never see every run ended.
    ended_ = true;
    return false;
}

void CPortRun::Stop() {
    session_.Stop();
}

void CPortRun::Join() {
    session_.Join();
}

std::vector<CPortRun::Milestone> CPortRun::TakeMilestones() {
    std::lock_guard hold(mutex_);
    return milestones_.Take();
}

PortRunStatus CPortRun::Snapshot() const {
    std::lock_guard hold(mutex_);
    // Refresh brings only this copy up to the present moment; the driver's stored status stays as
    // it was.
    PortRunStatus status = driver_.Status();
    driver_.Refresh(status, Clock::now());
    return status;
}

bool CPortRun::Ended() const {
    std::lock_guard hold(mutex_);
    return ended_;
}

// The caller holds mutex_. The milestone carries its own copy of the status, so later events do
// not change what it shows.
void CPortRun::Push(PortEvent event, bool newTenth) {
    Milestone milestone{event, driver_.Status(), newTenth, std::chrono::system_clock::now()};
    driver_.Refresh(milestone.status, Clock::now());
    milestones_.Push(std::move(milestone), event == PortEvent::Progress);
}

// The caller holds mutex_. A Failed milestone is queued only if the driver accepts the failure, so
// callers need not check whether the port has already ended.
void CPortRun::Fail(FailureReason reason) {
    if (driver_.Fail(reason)) {
        Push(PortEvent::Failed);
    }
}

void CPortRun::OnSessionEvent(const SessionEvent& event) {
    // The handlers below run under mutex_ and only note what is to be done; these variables carry
    // it past the end of the lock.
    bool stop = false;
    bool news = false;
    std::optional<int> boxToClose;
    const std::optional<OpenFailureText> openFailure = driver_.ExplainOpenFailure(event);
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
                driver_.Status().openFailure = openFailure->text;
                Fail(openFailure->reason);
                stop = true;
            },
            [&](const session::UpdateStarted&) {
                updateRunning_ = true;
                driver_.Started(boardCodeWait_);
                Push(PortEvent::Probing);
            },
            [&](const session::UpdateIdentified& e) {
                // Read before Identified, which may itself end the update: afterwards a new
                // failure could not be told from one already reported.
                const bool over = driver_.Over();
                if (!driver_.Identified(e)) {
                    // Once too often: the update fails as a restart loop, told once.
                    if (!over) {
                        Push(PortEvent::Failed);
                    }
                    stop = true;
                    // Leaves only this handler; the stop noted above is still carried out below.
                    return;
                }
                Push(PortEvent::Identified);
            },
            [&](const session::BlockSent& e) { Push(PortEvent::Progress, driver_.BlockSent(e)); },
            [&](const session::EngineReported& e) { boxToClose = e.acknowledgeId; },
            [&](const session::UpdateFinished& e) {
                updateRunning_ = false;
                const bool over = driver_.Over();
                if (driver_.Finished(e) == FailureReason::None) {
                    if (!over) {
                        Push(PortEvent::Completed);
                    }
                } else if (!over) {
                    Push(PortEvent::Failed);
                }
                stop = true;
            },
            [&](const session::Disconnected& e) {
                // During an update the update's own end follows and says more.
                if (e.deviceLost && !updateRunning_) {
                    Fail(FailureReasonOf(UpdateOutcome::DeviceLost));
                    stop = true;
                }
            },
            [&](const session::SessionEnded&) {
                // Changes nothing for a port whose outcome the driver already holds.
                Fail(FailureReasonOf(UpdateOutcome::Interrupted));
                ended_ = true;
            },
            session::IgnoreOtherKinds{}};
        std::visit(handle, event);
        // Progress alone waits for the main thread's next look; anything else wakes it.
        news = milestones_.TakeNews() || ended_;
    }
    if (boxToClose) {
        session_.BoxClosed(*boxToClose);
    }
    if (stop) {
        session_.Stop();
    }
    if (news) {
        // Called without mutex_, because the main thread it wakes takes that lock next.
        changed_();
    }
}

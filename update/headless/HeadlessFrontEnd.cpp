/*
 * Runs an update session without a window and keeps what it reports, for callers to wait on and
 * read back. Each event enters through OnSessionEvent, and Record gives it to the transcript or,
 * if that declines it, to the fields and counters here. RunUntil watches the event count while the
 * getters read the results; mutex_ guards the state they share with the session's events.
 */
#include "update/headless/HeadlessFrontEnd.h"

#include <algorithm>
#include <variant>

#include "update/session/EventVisit.h"

namespace {
// The longest slice RunUntil sleeps before it looks again, and so about the longest a per-block
// event, which wakes nobody, goes unseen.
constexpr std::chrono::milliseconds kRecheck{20};
}

CHeadlessFrontEnd::CHeadlessFrontEnd(SessionOptions options, TransportMaker makeTransport,
                                     bool closeBoxes)
    : closeBoxes_(closeBoxes), session_(*this, std::move(options), std::move(makeTransport)) {
    // Started in the body, when every member is built, because events may arrive from here on and
    // OnSessionEvent touches them.
    session_.Start();
}

CHeadlessFrontEnd::~CHeadlessFrontEnd() {
    Stop();
}

// The destructor calls this again after an explicit Stop, so both session calls have to bear
// repeating.
void CHeadlessFrontEnd::Stop() {
    session_.Stop();
    session_.Join();
}

void CHeadlessFrontEnd::OnSessionEvent(const SessionEvent& event) {
    {
        // Recording and counting share one lock, so whoever sees the new count also finds what the
        // event changed.
        std::lock_guard hold(mutex_);
        Record(event);
        ++events_;
    }
    // A waiter sees a block's events at its next look (every kRecheck): waking it for each of
    // them would cost the session's thread a system call four times per block.
    if (!session::IsPerBlock(event)) {
        changed_.notify_all();
    }
    if (closeBoxes_) {
        const auto* reported = std::get_if<session::EngineReported>(&event);
        if (reported != nullptr && reported->acknowledgeId) {
            // Called with mutex_ released: if closing the box raised another event on this thread,
            // OnSessionEvent would have to take the lock again.
            session_.BoxClosed(*reported->acknowledgeId);
        }
    }
}

void CHeadlessFrontEnd::Record(const SessionEvent& event) {
    // What the transcript accepts ends here. A kind it began to accept would no longer reach its
    // handler below, and that field would stop changing.
    if (transcript_.Apply(event)) {
        return;
    }
    const session::Overloaded handle{
        [this](const session::PortsFound& e) { portNames_ = e.portNames; },
        [this](const session::Connected&) {
            connected_ = true;
            connectionKnown_ = true;
        },
        [this](const session::ConnectFailed&) {
            // A failed attempt settles the question too, so WaitForConnection returns early with
            // false instead of using up its timeout.
            connected_ = false;
            connectionKnown_ = true;
        },
        [this](const session::Disconnected&) { connected_ = false; },
        [this](const session::UpdateIdentified& e) { identity_ = e.identity; },
        [this](const session::BlockSent& e) { blocksSent_ = e.block; },
        [this](const session::ProbeTimerChanged& e) { probeTimerRunning_ = e.running; },
        [this](const session::UpdateStarted&) { ++updatesStarted_; },
        [this](const session::ProbeTicked&) {
            ++timerTicks_;
            if (!connected_) {
                ++ticksWhileDisconnected_;
            }
        },
        [this](const session::UpdateFinished& e) { results_.push_back(e); },
        session::IgnoreOtherKinds{}};
    std::visit(handle, event);
}

bool CHeadlessFrontEnd::RunUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard hold(mutex_);
            // The count is read before `done` runs. An event that arrives during the check makes
            // events_ differ from `seen`, so the wait below ends at once instead of sleeping past
            // it.
            seen = events_;
        }
        // Runs without the lock, because `done` may call the getters, which take mutex_
        // themselves.
        if (done()) {
            return true;
        }
        // `done` may also watch things that raise no event (what a test queued for the line):
        // it is looked at again every slice.
        std::unique_lock hold(mutex_);
        // Sleeps to the nearer of the two times: with 50 ms left the slice is 20 ms, with 5 ms
        // left it is 5 ms.
        changed_.wait_until(hold, std::min(deadline, std::chrono::steady_clock::now() + kRecheck),
                            [&] { return events_ != seen; });
        // One last look after the deadline, again unlocked, so that a condition met during the
        // final slice still counts. Even a zero timeout therefore checks `done` at least once.
        if (std::chrono::steady_clock::now() >= deadline) {
            hold.unlock();
            return done();
        }
    }
}

bool CHeadlessFrontEnd::WaitForConnection(std::chrono::milliseconds timeout) {
    RunUntil(
        [this] {
            std::lock_guard hold(mutex_);
            return connectionKnown_;
        },
        timeout);
    return Connected();
}

// Each getter returns a copy made under the lock, which the caller may keep while the session goes
// on. Two calls in a row can still straddle an event, so their values need not belong together.
#define VELNOR_LOCKED_GETTER(Type, Name, field) \
    Type CHeadlessFrontEnd::Name() const {      \
        std::lock_guard hold(mutex_);           \
        return field;                           \
    }

VELNOR_LOCKED_GETTER(std::vector<std::string>, Lines, screen_.lines)
VELNOR_LOCKED_GETTER(int, CurrentLine, screen_.currentLine)
VELNOR_LOCKED_GETTER(std::uint32_t, ProgressMaximum, screen_.progressMaximum)
VELNOR_LOCKED_GETTER(std::uint32_t, ProgressPosition, screen_.progressPosition)
VELNOR_LOCKED_GETTER(std::vector<CHeadlessFrontEnd::MessageBox>, MessageBoxes, screen_.boxes)
VELNOR_LOCKED_GETTER(std::string, Caption, screen_.caption)
VELNOR_LOCKED_GETTER(bool, Connected, connected_)
VELNOR_LOCKED_GETTER(std::vector<std::string>, PortNames, portNames_)
VELNOR_LOCKED_GETTER(std::vector<session::UpdateFinished>, Results, results_)
VELNOR_LOCKED_GETTER(std::optional<UpdateIdentity>, Identity, identity_)
VELNOR_LOCKED_GETTER(std::uint32_t, BlocksSent, blocksSent_)
VELNOR_LOCKED_GETTER(std::uint64_t, EventCount, events_)

VELNOR_LOCKED_GETTER(std::uint64_t, TimerTicks, timerTicks_)
VELNOR_LOCKED_GETTER(std::uint32_t, UpdatesStarted, updatesStarted_)
VELNOR_LOCKED_GETTER(std::uint64_t, TicksWhileDisconnected, ticksWhileDisconnected_)

#undef VELNOR_LOCKED_GETTER

bool CHeadlessFrontEnd::TimerRunning(int id) const {
    std::lock_guard hold(mutex_);
    // An id other than kProbeTimerId gives false, whatever the probe timer is doing.
    return id == kProbeTimerId && probeTimerRunning_;
}

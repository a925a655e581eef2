#pragma once
// One port's update: an update session and what the command line keeps of its events.
//
// The session connects at 9600 baud; on Connected the run gives Update, and the update's end
// (or a failed connect) stops the session. Boxes are closed at once, as no one is there to
// click them.
//
// Threads: OnSessionEvent runs on the session's thread and only records, under the run's lock,
// then calls `changed` (which must not block) when there is news beyond progress: the main
// thread looks at progress on its own pace. A failed connect is explained (sysfs, /proc: a few
// milliseconds) before the lock is taken. Everything else belongs to the main thread.

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "cli/options/CommandLine.h"
#include "cli/update/PortEvent.h"
#include "portrun/EventQueue.h"
#include "portrun/PortNames.h"
#include "portrun/PortRunStatus.h"
#include "portrun/UpdateDriver.h"
#include "portrun/UtcTime.h"
#include "update/session/UpdateSession.h"

class CPortRun final : public ISessionListener {
public:
    // A board code that comes again during an update restarts it, as in the window; a receiver
    // that keeps doing so would restart it for ever. After this many restarts the port fails.
    static constexpr std::uint32_t kRestartLimit = 5;

    struct Milestone {
        PortEvent event;
        PortRunStatus status;  // as it was at that moment
        // Progress that reached the next tenth of the blocks: kept apart, never merged into
        // later progress, so that plain output can mark every tenth.
        bool newTenth = false;
        WallTime time{};  // when it happened
    };

    // `images` is what the update sends; it must outlive the run.
    CPortRun(const ResolvedPort& port, const UpdateArguments& arguments, const CImageSource& images,
             std::function<void()> changed);
    ~CPortRun() override;

    // Starts the session; the first milestone (Connecting) is queued. False when no thread
    // could be started: the port has failed.
    bool Start();
    // Stops the session (an update in progress ends as interrupted); returns at once.
    void Stop();
    void Join();

    // The milestones since the last call, in order. Consecutive progress is kept as the latest.
    std::vector<Milestone> TakeMilestones();
    PortRunStatus Snapshot() const;
    // The session has ended: nothing more will happen on this port.
    bool Ended() const;

    void OnSessionEvent(const SessionEvent& event) override;

private:
    using Clock = std::chrono::steady_clock;

    void Push(PortEvent event, bool newTenth = false);
    void Fail(FailureReason reason);

    const std::chrono::milliseconds boardCodeWait_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    CUpdateDriver driver_;
    CEventQueue<Milestone> milestones_;
    bool updateRunning_ = false;
    bool ended_ = false;

    // Last: its thread ends before what it writes to goes.
    CUpdateSession session_;
};

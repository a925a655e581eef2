#pragma once
// One port of `velnor station`: receiver after receiver on the same port, for as long as the
// station runs.
//
// The session connects at 9600 baud (a device that is absent, or vanishes, is waited for at the
// same address and opened again when it comes back) and the port gives Update: it probes every
// 300 ms, with no bound, until a boot loader answers, and updates that receiver. When the update
// has ended, completed or failed, its record is written (--log: synced before anything else
// happens on the port) and the port waits for the receiver to go away: its device vanishes, or
// the probes go unanswered for a second (the session's AwaitDeparture, which never acts on an
// answer, so a receiver whose boot loader still answers is never updated twice). Then it gives
// Update again for the next receiver. The update is counted, and its event told, once the log has
// taken its record: the counts are what the log holds, and a record the log refused (its event
// says so, and LogFailed follows) is in none of them.
//
// Threads: OnSessionEvent runs on the session's thread, records under the port's lock and calls
// `changed` (which must not block) when there is news beyond progress. Everything else belongs
// to the main thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "portrun/EventQueue.h"
#include "portrun/PortNames.h"
#include "portrun/UpdateDriver.h"
#include "station/StationLog.h"
#include "station/StationOptions.h"
#include "station/StationPortStatus.h"
#include "station/StationRecord.h"
#include "station/StationRecorder.h"
#include "update/session/UpdateSession.h"

class CStationPort final : public ISessionListener {
public:
    using Event = StationPortEvent;

    // `log` may be closed (no --log); it and `options` must outlive the port. With a log and
    // options.resultHook, each record is handed to the hook once it is on the disk.
    // `receiversBefore`: receivers an earlier port of the same name served (a watched device that
    // came back), so that numbers stay unique per port.
    CStationPort(const ResolvedPort& port, const StationOptions& options, CStationLog& log,
                 std::string host, std::uint64_t receiversBefore, std::function<void()> changed);
    ~CStationPort() override;

    bool Start();
    // Stops the port: an update in progress ends as interrupted and is recorded. Returns at once.
    void Stop();
    // A watched port whose device has gone for good: stops without counting a failure (an
    // update in transfer has already failed on the lost device).
    void Remove();
    // Waits for the session and the last --on-result runs, then writes the runs' failures that
    // no record of the port noted (a note of their own in the log).
    void Join();
    // Records whose --on-result runs have not ended yet.
    std::size_t HookRunsDue() const { return recorder_.HookRunsDue(); }
    // The port's --on-result runs are cut short: the one going is killed, those waiting are not
    // run; each is a failure, reported and noted. Returns at once.
    void CutHookRuns() { recorder_.CutHookRuns(); }

    std::vector<Event> TakeEvents();
    StationPortStatus Snapshot() const;
    bool Ended() const;
    const std::string& Device() const { return device_; }

    void OnSessionEvent(const SessionEvent& event) override;

private:
    using Clock = std::chrono::steady_clock;

    Event EventOf(StationEventKind kind, bool newTenth = false,
                  std::uint64_t recordPlace = 0) const;
    void Push(StationEventKind kind, bool newTenth = false, std::uint64_t recordPlace = 0);
    // The port's status with its current update, its seconds as of `now`.
    StationPortStatus Compose(Clock::time_point now) const;
    using Record = CStationRecorder::Placed;
    // An update that ended, with its record (none without a log). It is counted, and its event
    // told, once the log has taken the record, so that the counts are what the log holds.
    struct Outcome {
        Record record;
        std::uint64_t receiver = 0;
        PortRunStatus update;
        FailureReason reason = FailureReason::None;
        bool counted = false;  // a receiver was heard: the update counts
    };
    // The update that ended (nothing to count when the port never heard a receiver).
    Outcome Conclude(const session::UpdateFinished& finished);
    // A receiver of the last board may have come unseen: counted and recorded as a failure.
    Outcome RecordUnconfirmed(const std::string& boardCode);
    Outcome Recorded(FailureReason reason);
    // Writes the outcome's record outside the lock, then counts it when the log took it and
    // tells `told` (its event, if any) and what follows it. Returns whether there is news.
    bool Settle(const Outcome& outcome, std::optional<Event> told, bool removedAfter,
                bool& awaitDeparture, bool& stop);
    void PostUpdate();
    // From the hook's thread.
    void OnHookFailed(std::uint64_t receiver, const std::string& failure);

    const std::string device_;
    const StationOptions& options_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    StationPortStatus status_;  // its `update` is the driver's, put in by Compose
    CUpdateDriver driver_;
    CEventQueue<Event> events_;
    StationReceiverWords words_;  // what the receiver of the update that ended said
    bool updateRunning_ = false;
    bool updateWanted_ = true;   // give Update as soon as the device is open
    bool updatePosted_ = false;  // Update posted; UpdateStarted (or its refusal) not yet seen
    std::uint64_t syncToken_ = 0;
    bool connected_ = false;
    bool ended_ = false;
    bool removePending_ = false;  // Remove came during a transfer: stop once it has ended
    // An update's record is being written, its event not yet told: a Remove meanwhile is told
    // after that event, and stops the port then.
    bool settling_ = false;
    bool removeAfterSettle_ = false;

    // Its hook's thread calls OnHookFailed: it ends before what that touches goes.
    CStationRecorder recorder_;
    // Last: its thread ends before what it writes to goes.
    CUpdateSession session_;
};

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
// Update again for the next receiver.
//
// Threads: OnSessionEvent runs on the session's thread, records under the port's lock and calls
// `changed` (which must not block) when there is news beyond progress. Everything else belongs
// to the main thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "portrun/OpenFailure.h"
#include "portrun/PortNames.h"
#include "portrun/PortRunStatus.h"
#include "portrun/ProgressTenths.h"
#include "portrun/UtcTime.h"
#include "station/ResultHook.h"
#include "station/StationLog.h"
#include "station/StationOptions.h"
#include "station/StationRecord.h"
#include "update/session/UpdateSession.h"

enum class StationPhase {
    Connecting,      // the port is being opened
    AwaitingDevice,  // its device is not there: waiting for it to come (back)
    Waiting,         // probing: waiting for a receiver to answer
    Updating,        // a receiver answered; blocks going out
    SwitchOff,       // the update has ended: waiting for that receiver to go away
    Stopped,         // the port takes no more receivers (it could not be opened, it was
                     // removed, the log failed, or the station stops)
};

enum class StationEventKind {
    Connecting,      // the port is opened
    AwaitingDevice,  // its device is not there
    Probing,         // waiting for receiver number `receiver` to answer
    Identified,      // it answered; the image is chosen
    Progress,        // blocks went out
    Completed,       // the receiver has its image (recorded)
    Failed,          // its update failed or was interrupted (recorded)
    ReceiverGone,    // the receiver has gone: the port takes the next one
    OpenFailed,      // the port cannot be opened: it stops (status.openFailure says why)
    LogFailed,       // the record could not be written: the port stops (status.logError)
    Removed,         // a watched port's device has gone for good: the port stops, no failure
    HookFailed,      // the --on-result program failed (status.hookFailure says how); it is
                     // noted in the port's next record
};

// The updates of one board code on a port.
struct StationBoardTally {
    std::string image;  // "H", "dual"; "-" when the board got no image
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    std::uint64_t interrupted = 0;
};

// What the main thread sees of a station port.
struct StationPortStatus {
    std::string port;    // as written, or the watched device's path
    std::string device;  // the device path it opens
    StationPhase phase = StationPhase::Connecting;
    std::uint64_t receiver = 0;  // the current (or last) receiver's number on this port, from 1
    PortRunStatus update;        // that receiver's update
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    std::uint64_t interrupted = 0;
    std::optional<PortRunStatus> last;  // the last update that ended
    std::string openFailure;            // why the port could not be opened
    std::string logError;               // why the last record could not be written
    bool removed = false;               // a watched device gone for good
    // How the last --on-result run that failed went ("receiver 3: notify exited with status
    // 1"); empty while none has.
    std::string hookFailure;
    std::uint64_t hookFailures = 0;                   // runs of the --on-result program that failed
    std::map<std::string, StationBoardTally> boards;  // by board code
};

class CStationPort final : public ISessionListener {
public:
    struct Event {
        StationEventKind kind;
        StationPortStatus status;  // as it was at that moment
        bool newTenth = false;     // progress that reached the next tenth of the blocks
        WallTime time{};           // when it happened
    };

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
    void Join();
    // Records whose --on-result runs have not ended yet.
    std::size_t HookRunsDue() const { return hook_ ? hook_->Due() : 0; }

    std::vector<Event> TakeEvents();
    StationPortStatus Snapshot() const;
    bool Ended() const;
    const std::string& Device() const { return device_; }

    void OnSessionEvent(const SessionEvent& event) override;

private:
    using Clock = std::chrono::steady_clock;

    void Push(StationEventKind kind, bool newTenth = false);
    void Refresh(PortRunStatus& update, Clock::time_point now) const;
    // The update has ended: count it, write its record. Returns false when the log failed.
    // Counts it and returns its record (empty when the port never heard a receiver).
    std::string Conclude(const session::UpdateFinished& finished);
    // A receiver of the last board may have come unseen: counted and recorded as a failure.
    std::string RecordUnconfirmed(const std::string& boardCode);
    // Counts the update that ended in status_.update and returns its record (empty without a
    // log).
    std::string CountAndRecord(FailureReason reason);
    void PostUpdate();
    // From the hook's thread.
    void OnHookFailed(std::uint64_t receiver, const std::string& failure);

    const int comNumber_;
    const std::string device_;
    const PortNaming naming_;
    const CImageSource& images_;
    CStationLog& log_;
    const std::string host_;
    const StationOptions& options_;
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    StationPortStatus status_;
    std::deque<Event> events_;
    StationDeviceIdentity identity_;  // of the device as last opened
    StationReceiverWords words_;      // what the receiver of the update that ended said
    std::string hookNote_;            // the hook's failures the next record notes
    CProgressTenths tenths_;
    bool news_ = false;
    bool updateRunning_ = false;
    bool updateWanted_ = true;   // give Update as soon as the device is open
    bool updatePosted_ = false;  // Update posted; UpdateStarted (or its refusal) not yet seen
    std::uint64_t syncToken_ = 0;
    bool connected_ = false;
    bool ended_ = false;
    bool removePending_ = false;  // Remove came during a transfer: stop once it has ended
    Clock::time_point answered_;
    Clock::time_point firstBlock_;
    Clock::time_point finished_;

    // Its thread calls OnHookFailed: it ends before what that touches goes.
    std::unique_ptr<CResultHook> hook_;
    // Last: its thread ends before what it writes to goes.
    CUpdateSession session_;
};

// "waiting for a receiver", "updating", "done: switch it off" ...
const char* StationPhaseText(StationPhase phase);
// "connecting", "probing", ... as the JSON events name them.
const char* StationEventName(StationEventKind kind);

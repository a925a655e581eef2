#pragma once
// What the front ends see of one port of a station (CStationPort): its phase, the events it
// reports, its current update and its counts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "portrun/PortRunStatus.h"
#include "portrun/UtcTime.h"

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
    Completed,       // the receiver has its image (recorded, unless logRefused)
    Failed,          // its update failed or was interrupted (recorded, unless logRefused)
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

// One thing that happened on a station's port, with the port's status at that moment.
struct StationPortEvent {
    StationEventKind kind;
    StationPortStatus status;
    bool newTenth = false;  // progress that reached the next tenth of the blocks
    WallTime time{};        // when it happened
    // Completed or Failed with a record: the record's place in the log (StationLog.h), by which
    // a station hands such events on in the log's order; 0 without a record.
    std::uint64_t recordPlace = 0;
    // Completed or Failed whose record the log refused (LogFailed follows and says why): the
    // update is not in the port's counts, which count what the log holds.
    bool logRefused = false;
};

// Counts the update that ended (for `reason`) in the port's and its board's totals.
void CountUpdate(StationPortStatus& port, const PortRunStatus& update, FailureReason reason);

// "waiting for a receiver", "updating", "done: switch it off" ...
const char* StationPhaseText(StationPhase phase);
// "connecting", "probing", ... as the JSON events name them.
const char* StationEventName(StationEventKind kind);

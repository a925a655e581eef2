#pragma once
// What a station's port writes of each update: its record, appended to the log (synced before
// the port takes its next receiver), then handed to the --on-result program, whose failures are
// noted in the port's next record; those no record follows are written, once the port has ended,
// as a note of their own (StationLogNote.h).
//
// Threads: Record, NoteHookFailure and HookFailureNote under the port's lock; Write and WriteNote
// outside it (Write on the session's thread). `hookFailed` is called on the hook's thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "station/ResultHook.h"
#include "station/StationLog.h"
#include "station/StationOptions.h"
#include "station/StationRecord.h"

class CStationRecorder {
public:
    // `log` may be closed (no --log: nothing is recorded); it and `options` must outlive the
    // recorder. With a log and options.resultHook, each record goes to the hook once it is on
    // the disk.
    CStationRecorder(CStationLog& log, const StationOptions& options, std::string host,
                     std::string port, CResultHook::Failed hookFailed);

    void DeviceOpened(StationDeviceIdentity device) { recordBase_.device = std::move(device); }
    // A record with its place in the log (StationLog.h); no text and place 0 without a log.
    struct Placed {
        std::string text;
        std::uint64_t place = 0;
    };
    // The record of the update that ended, for receiver `receiver`. Its place is taken: it must
    // be written.
    Placed Record(std::uint64_t receiver, const PortRunStatus& update, StationReceiverWords words);
    // A run of the program that failed, noted once: in the port's next record.
    void NoteHookFailure(const std::string& failure);
    // Appends `record` to the log at its place, then hands it to the program; the log's error,
    // or empty.
    std::string Write(std::uint64_t receiver, const Placed& record);

    // Records whose --on-result runs have not ended yet.
    std::size_t HookRunsDue() const { return hook_ ? hook_->Due() : 0; }
    // A stop that cannot wait: the run going is killed, those waiting are not run (each a
    // failure noted as any other). Returns at once.
    void CutHookRuns();
    // The last records' runs end too (each bounded by its wait, or cut).
    void Join();
    // After Join: the failures noted since the last record, as a note with its place in the log;
    // no text and place 0 when there are none. Its place is taken: it must be written.
    Placed HookFailureNote();
    // Appends `note` to the log at its place (it goes to no --on-result run); the log's error,
    // or empty.
    std::string WriteNote(const Placed& note);

private:
    CStationLog& log_;
    StationRecord recordBase_;  // what every record of the port carries
    std::string hookNote_;      // the program's failures the next record notes
    std::unique_ptr<CResultHook> hook_;
};

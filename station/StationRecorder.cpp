/*
 * Builds each record from a base the port keeps, in two steps: Record formats the text and takes a
 * place in the log, then Write appends it there and hands it to the hook. Hook failures gather in
 * one string, which the next record, or else the closing note, takes and leaves empty. While the
 * log is closed, Record and HookFailureNote return an empty Placed.
 */
#include "station/StationRecorder.h"

#include <utility>

#include "portrun/UtcTime.h"
#include "station/StationLogNote.h"

CStationRecorder::CStationRecorder(CStationLog& log, const StationOptions& options,
                                   std::string host, std::string port,
                                   CResultHook::Failed hookFailed)
    : log_(log) {
    recordBase_.host = std::move(host);
    recordBase_.toolVersion = options.toolVersion;
    recordBase_.toolCommit = options.toolCommit;
    recordBase_.port = std::move(port);
    recordBase_.tags = options.tags;
    if (log_.IsOpen() && !options.resultHook.empty()) {
        hook_ = std::make_unique<CResultHook>(options.resultHook, options.resultHookWait,
                                              std::move(hookFailed));
    }
}

CStationRecorder::Placed CStationRecorder::Record(std::uint64_t receiver,
                                                  const PortRunStatus& update,
                                                  StationReceiverWords words) {
    if (!log_.IsOpen()) {
        return {};
    }
    // A copy: what belongs to this update must not stay in the base for the next.
    StationRecord record = recordBase_;
    record.time = UtcTimestamp();
    record.receiver = receiver;
    record.words = std::move(words);
    record.update = update;
    record.seconds = update.seconds;
    // Noted once: in this record, the port's next after the run that failed.
    record.hookFailure = std::exchange(hookNote_, {});
    // Braces evaluate left to right, so the place is taken after the text is formatted; a place
    // taken must be written.
    return {FormatStationRecord(record), log_.TakePlace()};
}

// Two failures "a" and "b" are kept as "a; b".
void CStationRecorder::NoteHookFailure(const std::string& failure) {
    // Failures that come before the next record are all noted in it.
    hookNote_ += (hookNote_.empty() ? "" : "; ") + failure;
}

std::string CStationRecorder::Write(std::uint64_t receiver, const Placed& record) {
    std::string error = log_.Append(record.place, record.text);
    // A record the log refused never reaches the hook.
    if (error.empty() && hook_) {
        hook_->Run(receiver, record.text);
    }
    return error;
}

void CStationRecorder::CutHookRuns() {
    if (hook_) {
        hook_->Cut();
    }
}

void CStationRecorder::Join() {
    if (hook_) {
        hook_->Join();
    }
}

CStationRecorder::Placed CStationRecorder::HookFailureNote() {
    if (!log_.IsOpen() || hookNote_.empty()) {
        return {};
    }
    return {FormatHookFailureNote(recordBase_, UtcTimestamp(), std::exchange(hookNote_, {})),
            log_.TakePlace()};
}

std::string CStationRecorder::WriteNote(const Placed& note) {
    return log_.Append(note.place, note.text);
}

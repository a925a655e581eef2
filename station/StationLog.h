#pragma once
// The --log file of `velnor station`: one JSON Lines record per update (StationRecord.h),
// appended.
//
// Each record goes out in one write() of the whole line to a file opened with O_APPEND, then
// fsync(): when Append returns true the record is on the disk, and a crash at any moment leaves
// only whole lines (a record is never split by another port's). A write cut short is taken
// back to the length before it (ftruncate), so no half line stays either.
//
// Records go to the disk in the order of their places (TakePlace): a port takes its record's place
// when the update ends, and the front ends order the records they show by it, so what they show
// comes in the log's order whichever port's thread reaches the disk first.
//
// One station to a log: the open log is locked (LogLock.h) for as long as it is open, and a
// second station on the same file is refused at its start. The ports of one process share one
// CStationLog.
//
// A log moved or removed while the station runs (logrotate, a person) is noticed before the next
// record: when the path no longer names the open file (its device and inode differ, or it is
// gone), the path is opened anew (created, locked) and the records go on there; FollowPath does
// the same at once (on SIGHUP). Each such change is said once, in a notice the front end takes
// (TakeNotices). When the new file cannot be opened or locked, the records go on in the file that
// was moved (nothing is lost), and that is said once too.
//
// Threads: TakePlace, Append, FollowPath and TakeNotices may be called from any thread (every
// port's session, the front end's); each holds a lock while it works.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CStationLog {
public:
    // The longest a record waits for the one before it (whose port has it in hand and writes it
    // at once: this bounds a write that hangs on the disk); then it is written out of turn.
    static constexpr std::chrono::milliseconds kTurnLimit{10000};

    explicit CStationLog(std::chrono::milliseconds turnLimit = kTurnLimit)
        : turnLimit_(turnLimit) {}
    ~CStationLog();
    CStationLog(const CStationLog&) = delete;
    CStationLog& operator=(const CStationLog&) = delete;

    // Opens (creating it, mode 0644 less the umask) for appending, and locks it. Returns the
    // error: empty when the file is open. A file another station holds is not opened:
    // HeldElsewhere() is then true and the error names the holder when it can be seen.
    std::string Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    bool HeldElsewhere() const { return heldElsewhere_; }
    // Whether `path` names the file that is open now (the same device and inode).
    bool IsOpenAt(const std::string& path) const;

    // When the path no longer names the open file, opens it anew (see above). Any thread.
    void FollowPath();
    // What happened to the log that the station should say (one line each), since the last call.
    std::vector<std::string> TakeNotices();

    // The place of a record still to be written, counted from 1. Every place taken must be
    // written (Append), or the records after it wait for ever.
    std::uint64_t TakePlace();
    // Writes `line` and a line end at `place`, once the records of the places before it are
    // written (at most turnLimit later), then syncs. Returns the error, empty when the record is on
    // the disk; the place is used up either way.
    std::string Append(std::uint64_t place, const std::string& line);
    // At the next place.
    std::string Append(const std::string& line) { return Append(TakePlace(), line); }

private:
    std::string Write(const std::string& record);  // under mutex_
    void FollowPathLocked();                       // under mutex_
    bool Names(const std::string& path) const;     // under mutex_

    const std::chrono::milliseconds turnLimit_;
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t placesTaken_ = 0;
    std::uint64_t placesWritten_ = 0;
    // Replaced under mutex_ when the log is opened anew; read by IsOpen from any thread.
    std::atomic<int> fd_{-1};
    std::string path_;
    bool heldElsewhere_ = false;
    std::vector<std::string> notices_;
    std::string lastFollowFailure_;  // said once, until the path is followed again
};

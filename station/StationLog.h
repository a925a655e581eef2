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
// Threads: TakePlace and Append may be called from any thread (every port's session); Append
// holds a lock while it writes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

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

    // Opens (creating it, mode 0644 less the umask) for appending. Returns the error: empty when
    // the file is open.
    std::string Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The place of a record still to be written, counted from 1. Every place taken must be
    // written (Append), or the records after it wait for ever.
    std::uint64_t TakePlace();
    // Writes `line` and a line end at `place`, once the records of the places before it are
    // written (at most turnLimit later), then syncs. Returns the error, empty when the record is on the disk; the place is
    // used up either way.
    std::string Append(std::uint64_t place, const std::string& line);
    // At the next place.
    std::string Append(const std::string& line) { return Append(TakePlace(), line); }

private:
    std::string Write(const std::string& record);  // under mutex_

    const std::chrono::milliseconds turnLimit_;
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t placesTaken_ = 0;
    std::uint64_t placesWritten_ = 0;
    int fd_ = -1;
    std::string path_;
};

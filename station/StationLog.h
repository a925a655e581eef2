#pragma once
// The --log file of `velnor station`: one JSON Lines record per update (StationRecord.h),
// appended.
//
// Each record goes out in one write() of the whole line to a file opened with O_APPEND, then
// fsync(): when Append returns true the record is on the disk, and a crash at any moment leaves
// only whole lines (a record is never split by another port's). A write cut short is taken
// back to the length before it (ftruncate), so no half line stays either.
//
// Threads: Append may be called from any thread (every port's session); it holds a lock while
// it writes.

#include <mutex>
#include <string>

class CStationLog {
public:
    CStationLog() = default;
    ~CStationLog();
    CStationLog(const CStationLog&) = delete;
    CStationLog& operator=(const CStationLog&) = delete;

    // Opens (creating it, mode 0644 less the umask) for appending. Returns the error: empty when
    // the file is open.
    std::string Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Writes `line` and a line end, then syncs. Returns the error, empty when the record is on
    // the disk.
    std::string Append(const std::string& line);

private:
    std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
};

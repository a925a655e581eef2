#include "station/StationLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "station/LogLock.h"

namespace {

constexpr mode_t kLogMode = 0644;

std::string SystemText(int error) {
    return std::strerror(error);
}

// A log whose last line has no end (a write cut short by a crash of the machine, or the file
// edited by hand) would glue the next record to it: that record starts a line of its own.
void EndLastLine(const std::string& path, int appendFd) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat file {};
    char last = '\n';
    if (fstat(fd, &file) == 0 && file.st_size > 0 && pread(fd, &last, 1, file.st_size - 1) == 1 &&
        last != '\n') {
        [[maybe_unused]] const ssize_t written = write(appendFd, "\n", 1);
    }
    close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct OpenedLog {
    int fd = -1;
    std::string error;
    bool heldElsewhere = false;
};

// `path` opened for appending and locked, its last line ended.
OpenedLog OpenLog(const std::string& path) {
    OpenedLog opened;
    // O_NONBLOCK: a FIFO without a reader, or a terminal waiting for its carrier, must not hold
    // the station before it starts; anything but a regular file is refused below anyway.
    const int fd = open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, kLogMode);
    if (fd < 0) {
        opened.error = SystemText(errno);
        return opened;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd);
        opened.error = "not a regular file";
        return opened;
    }
    const LogLockResult lock = LockLog(fd);
    if (lock.heldElsewhere) {
        close(fd);
        opened.heldElsewhere = true;
        opened.error = "in use by another station" +
                       (lock.holder.empty() ? std::string() : ": " + lock.holder);
        return opened;
    }
    // A file system without locks (lock.error) still takes records: the lock only keeps a second
    // station out, and a log that cannot be locked is better than none.
    EndLastLine(path, fd);
    opened.fd = fd;
    return opened;
}

}  // namespace

CStationLog::~CStationLog() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string CStationLog::Open(const std::string& path) {
    path_ = path;
    const OpenedLog opened = OpenLog(path);
    heldElsewhere_ = opened.heldElsewhere;
    fd_ = opened.fd;
    return opened.error;
}

bool CStationLog::IsOpenAt(const std::string& path) const {
    std::lock_guard hold(mutex_);
    return Names(path);
}

bool CStationLog::Names(const std::string& path) const {
    struct stat named {};
    struct stat open {};
    return fd_ >= 0 && stat(path.c_str(), &named) == 0 && fstat(fd_, &open) == 0 &&
           SameFile(named, open);
}

void CStationLog::FollowPath() {
    std::lock_guard hold(mutex_);
    FollowPathLocked();
}

std::vector<std::string> CStationLog::TakeNotices() {
    std::lock_guard hold(mutex_);
    return std::exchange(notices_, {});
}

void CStationLog::FollowPathLocked() {
    if (fd_ < 0 || Names(path_)) {
        return;
    }
    const OpenedLog opened = OpenLog(path_);
    if (!opened.error.empty()) {
        // The records go on in the moved file; said once, not at every record.
        const std::string failure = opened.error;
        if (failure != lastFollowFailure_) {
            lastFollowFailure_ = failure;
            notices_.push_back("the log " + path_ +
                               " was moved or removed, and cannot be opened anew: " + failure +
                               "; the records go on in the file that was moved");
        }
        return;
    }
    close(fd_);
    fd_ = opened.fd;
    lastFollowFailure_.clear();
    notices_.push_back("the log " + path_ +
                       " was moved or removed: the records go on in a new file by that name");
}

std::uint64_t CStationLog::TakePlace() {
    std::lock_guard hold(mutex_);
    return ++placesTaken_;
}

std::string CStationLog::Append(std::uint64_t place, const std::string& line) {
    const std::string record = line + "\n";
    std::string error;
    {
        std::unique_lock hold(mutex_);
        // The port that took the place before has its record in hand: it writes it next.
        turn_.wait_for(hold, turnLimit_, [&] { return place <= placesWritten_ + 1; });
        error = Write(record);
        placesWritten_ = std::max(placesWritten_, place);
    }
    turn_.notify_all();
    return error;
}

std::string CStationLog::Write(const std::string& record) {
    if (fd_ < 0) {
        return "the log is not open";
    }
    FollowPathLocked();
    const off_t before = lseek(fd_, 0, SEEK_END);
    ssize_t written = -1;
    do {
        written = write(fd_, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(record.size())) {
        const int error = written < 0 ? errno : ENOSPC;
        // A cut record would leave a half line for the next one to join: take it back.
        if (written > 0 && before >= 0) {
            [[maybe_unused]] const int cut = ftruncate(fd_, before);
        }
        return SystemText(error);
    }
    if (fsync(fd_) != 0) {
        return SystemText(errno);
    }
    return {};
}

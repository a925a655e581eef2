#include "station/StationLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

CStationLog::~CStationLog() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string CStationLog::Open(const std::string& path) {
    path_ = path;
    // O_NONBLOCK: a FIFO without a reader, or a terminal waiting for its carrier, must not hold
    // the station before it starts; anything but a regular file is refused below anyway.
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               kLogMode);
    if (fd_ < 0) {
        return SystemText(errno);
    }
    struct stat file {};
    if (fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) {
        close(fd_);
        fd_ = -1;
        return "not a regular file";
    }
    EndLastLine(path, fd_);
    return {};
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

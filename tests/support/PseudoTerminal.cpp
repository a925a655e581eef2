/*
 * Opens a pseudo-terminal pair and moves bytes through its non-blocking master end. Write and
 * ReadExactly work alike: they fix a deadline, try the call first, and poll for the time left only
 * when nothing moved. Errors and timeouts show up as a short count or a short buffer, so callers
 * compare sizes. A master of -1, after a failed opening or CloseMaster, ends both loops at once.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "SlaveSpeed.h"

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    // Rounds up, so 0.3 ms left gives 1; the callers take 0 to mean that the deadline has passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

CPseudoTerminal::CPseudoTerminal() {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char name[128] = {};
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        close(fd);
        return;
    }
    // Set only after every step has worked, so a failed opening leaves -1 and an empty path.
    master = fd;
    slavePath = name;
}

CPseudoTerminal::~CPseudoTerminal() {
    CloseMaster();
}

std::size_t CPseudoTerminal::Write(const std::uint8_t* bytes, std::size_t length,
                                   std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::size_t done = 0;
    while (done < length && master >= 0) {
        const ssize_t written = write(master, bytes + done, length - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            break;
        }
        pollfd entry{master, POLLOUT, 0};
        poll(&entry, 1, left);
    }
    return done;
}

std::size_t CPseudoTerminal::Write(const std::vector<std::uint8_t>& bytes,
                                   std::chrono::milliseconds limit) {
    return Write(bytes.data(), bytes.size(), limit);
}

std::vector<std::uint8_t> CPseudoTerminal::ReadExactly(std::size_t count,
                                                       std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::vector<std::uint8_t> got;
    std::uint8_t chunk[4096];
    while (got.size() < count && master >= 0) {
        // Never asks for more than is still missing: for 5000 bytes at most 4096, then the rest.
        // Surplus input stays queued for the next read.
        const std::size_t wanted = std::min(sizeof chunk, count - got.size());
        const ssize_t n = read(master, chunk, wanted);
        if (n > 0) {
            got.insert(got.end(), chunk, chunk + n);
            continue;
        }
        // EIO: no slave is open (yet, or any more); wait like for EAGAIN until the deadline.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
            break;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            break;
        }
        pollfd entry{master, POLLIN, 0};
        // A master without an open slave reports POLLHUP at once; do not spin on it.
        if (poll(&entry, 1, left) > 0 && (entry.revents & POLLIN) == 0) {
            usleep(1000);
        }
    }
    return got;
}

std::vector<std::uint8_t> CPseudoTerminal::ReadFor(std::chrono::milliseconds limit) {
    // This count is out of reach, so the deadline or a read error ends the reading.
    return ReadExactly(std::numeric_limits<std::size_t>::max(), limit);
}

std::optional<std::uint32_t> CPseudoTerminal::SlaveSpeed() const {
    std::uint32_t speed = 0;
    if (master < 0 || !ReadTerminalSpeed(master, speed)) {
        return std::nullopt;
    }
    return speed;
}

void CPseudoTerminal::CloseMaster() {
    if (master >= 0) {
        close(master);
        // Makes a second call, such as the destructor's, do nothing.
        master = -1;
    }
}

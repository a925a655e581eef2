/*
 * Keeps a flag and an eventfd counter in step under one mutex: Set writes to the counter, Reset
 * reads it back to zero, and Wait polls without reading, so one waiter cannot use up the signal of
 * another.
 */
#include "serial/ManualResetEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

CManualResetEvent::CManualResetEvent(bool initiallySet)
    : descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (initiallySet) {
        Set();
    }
}

CManualResetEvent::~CManualResetEvent() {
    if (descriptor >= 0) {
        close(descriptor);
    }
}

void CManualResetEvent::Set() {
    std::lock_guard<std::mutex> hold(guard);
    // Repeated calls write nothing, so the counter stays at 1 and a single read in Reset clears
    // it.
    if (signalled || descriptor < 0) {
        return;
    }
    const std::uint64_t one = 1;
    ssize_t written = -1;
    do {
        written = write(descriptor, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
    signalled = true;
}

void CManualResetEvent::Reset() {
    std::lock_guard<std::mutex> hold(guard);
    if (!signalled || descriptor < 0) {
        return;
    }
    std::uint64_t count = 0;
    ssize_t got = -1;
    do {
        got = read(descriptor, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
    signalled = false;
}

bool CManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> hold(guard);
    return signalled;
}

bool CManualResetEvent::Wait(std::chrono::milliseconds limit) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    while (!IsSet()) {
        // Rounded up, so 0.4 ms left polls for 1 ms instead of ending the wait early. Recomputed
        // each round, because poll may return before the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || descriptor < 0) {
            return IsSet();
        }
        pollfd entry{descriptor, POLLIN, 0};
        poll(&entry, 1, static_cast<int>(left));
    }
    return true;
}

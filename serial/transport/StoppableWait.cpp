/*
 * Waits for one descriptor while a second one can cut the wait short, with the remaining time
 * worked out anew on each retry.
 */
#include "serial/transport/StoppableWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

WaitOutcome WaitOrStop(int descriptor, short events, std::chrono::milliseconds limit,
                       int stopDescriptor) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        // Rounded up, so a last 0.3 ms polls for 1 ms rather than ending the wait before its
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entries[2] = {{descriptor, events, 0}, {stopDescriptor, POLLIN, 0}};
        const int ready =
            ::poll(entries, 2, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            return WaitOutcome::Failed;
        }
        if (entries[1].revents != 0) {
            return WaitOutcome::Stopped;
        }
        return ready > 0 ? WaitOutcome::Ready : WaitOutcome::TimedOut;
    }
}

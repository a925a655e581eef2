// What the session's loop sleeps on: its commands, the device's input while the conversation is
// free, the writer's end of a frame, and the next thing due (a frame's pause, the probe, the
// departure watch, a reopen, a bounded wait).

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "update/session/UpdateSession.h"

namespace {

// The loop sleeps at most this long when nothing is due, so that a lost wake-up could never
// hold it for ever.
constexpr std::chrono::milliseconds kLongestSleep{1000};

}  // namespace

void CUpdateSession::WaitForWork() {
    // A speed change or a write since the last look may have found the device gone.
    NoteDeviceLoss();
    NoteCaughtUp();
    processor_.Keep(options_.keepProcessorWhileTransferring && milestones_.Transferring());
    const Clock::time_point now = Clock::now();
    Clock::time_point wakeUp = now + kLongestSleep;
    if (boxes_.Holding()) {
        // Only a command (the box closed, stop) can end the hold.
    } else if (FrameWaiting()) {
        wakeUp = std::min(wakeUp, frames_.Due());
    } else {
        // Commands that waited behind a frame are due now that it has gone.
        if (!commands_.Empty()) {
            wakeUp = now;
        }
    }
    if (!Holding()) {
        if (deviceLostPosted_ || line_.HasPendingBytes()) {
            wakeUp = now;
        }
        if (const auto probeDue = probe_.Due()) {
            wakeUp = std::min(wakeUp, *probeDue);
        }
        if (departure_.Running()) {
            wakeUp = std::min(wakeUp, departure_.NextDue());
        }
    }
    if (const auto reopenDue = connection_.ReopenDue()) {
        wakeUp = std::min(wakeUp, *reopenDue);
    }
    if (const auto waitDue = milestones_.WaitDue(); waitDue && !boxes_.Holding()) {
        wakeUp = std::min(wakeUp, *waitDue);
    }
    // The device is watched only while its bytes may be fed: during a frame's pause or while a
    // box holds the conversation they stay queued in the driver.
    // While a frame is still being written, the loop wakes when the writer is done with it.
    const int device = !Holding() ? line_.InputDescriptor() : -1;
    const int writeDone = PortWriting() ? line_.WriteDoneDescriptor() : -1;
    pollfd entries[3] = {
        {commands_.WakeDescriptor(), POLLIN, 0}, {device, POLLIN, 0}, {writeDone, POLLIN, 0}};
    const nfds_t count = writeDone >= 0 ? 3 : device >= 0 ? 2 : 1;
    const auto wait = std::max<std::int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now).count());
    int ready = 0;
    do {
        ready = poll(entries, count, static_cast<int>(wait));
    } while (ready < 0 && errno == EINTR);
    // A negative descriptor is skipped by poll and reports nothing.
    deviceEvents_ = ready > 0 && count >= 2 ? entries[1].revents : 0;
    if (ready > 0 && entries[0].revents != 0) {
        commands_.Drain();
    }
}

void CUpdateSession::NoteCaughtUp() {
    if (!boxes_.CatchingUp() || Holding() || line_.HasPendingBytes()) {
        return;
    }
    // Bytes still queued in the driver arrived while a box was open, or while the session
    // caught up on them.
    const int device = line_.InputDescriptor();
    if (device >= 0) {
        pollfd entry{device, POLLIN, 0};
        if (poll(&entry, 1, 0) > 0 && entry.revents != 0) {
            return;
        }
    }
    boxes_.CaughtUp();
}

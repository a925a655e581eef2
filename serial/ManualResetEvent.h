#pragma once

#include <chrono>
#include <mutex>

// A manual-reset event: once set it stays set, waking every waiter, until reset.
//
// It is backed by an eventfd that is readable exactly while the event is set, so that a thread
// can wait for it together with a device in one poll(): poll fd() for POLLIN, then ask IsSet().
// Set, Reset, IsSet and Wait may be called from any thread. Setting an event makes everything
// the setting thread did before visible to a thread that then sees IsSet() true.
class CManualResetEvent {
public:
    explicit CManualResetEvent(bool initiallySet = false);
    ~CManualResetEvent();
    CManualResetEvent(const CManualResetEvent&) = delete;
    CManualResetEvent& operator=(const CManualResetEvent&) = delete;

    // False when no eventfd could be had (descriptor limit); such an event can do nothing.
    bool IsValid() const { return descriptor >= 0; }

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or limit has passed; true when it is set.
    bool Wait(std::chrono::milliseconds limit) const;

    // Readable (POLLIN) exactly while the event is set. Never read or write it directly.
    int fd() const { return descriptor; }

private:
    mutable std::mutex guard;  // keeps the flag and the descriptor's state in step
    bool signalled = false;
    int descriptor = -1;
};

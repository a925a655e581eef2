#pragma once
// Keeps the calling thread on the processor it runs on, and lets it go again.
//
// A session's transfer is a tight turn: an acknowledgement wakes the thread, it writes the next
// block at once and sleeps again. Left to itself the kernel moves such a thread to the other
// processor on most wake-ups (the one where the acknowledgement came in, or an idle one), and
// each move costs the turn a few microseconds of cold caches: on the machines we measured, about
// a tenth of an acknowledgement's turn-around. While it holds, the thread stays on one processor.
//
// Hold and Release are the held thread's own calls. Release gives back the set of processors
// the thread had before; a hold that the system refuses (a container that forbids it, a
// processor taken offline) leaves the thread as it was.

#include <sched.h>

class CProcessorHold {
public:
    // Holds (true) or lets go (false); nothing when that was already asked for. A hold the system
    // refused is not tried again until it has been let go: the session asks at every wait.
    void Keep(bool hold) {
        if (hold != asked_) {
            asked_ = hold;
            hold ? Hold() : Release();
        }
    }
    bool Held() const { return held_; }

private:
    void Hold();
    void Release();

    bool asked_ = false;
    bool held_ = false;
    cpu_set_t before_{};
};

#pragma once
// Frames waiting out their pause: the engine hands each frame over with the pause that must
// pass before it goes out (after the previous frame, or from now for the first), and the
// session writes it once that pause is over and nothing holds the line.
//
// Called on the session's thread only.

#include <chrono>
#include <deque>

#include "protocol/CommandFrame.h"

class CFramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // The pause of the first frame waiting starts now; each later one's starts when the frame
    // before it went out.
    void Add(std::chrono::milliseconds pause, const CommandFrame& frame);
    bool Waiting() const { return !frames_.empty(); }
    // When the first frame waiting is due.
    Clock::time_point Due() const { return due_; }
    bool DueNow() const { return Waiting() && Clock::now() >= due_; }
    // Takes the first frame; StartNextPause once it is out.
    CommandFrame TakeFirst();
    void StartNextPause();
    // The time a box held the conversation belongs to the operator: the pause starts again where
    // it stood.
    void Postpone(Clock::duration held) { due_ += held; }
    void Clear() { frames_.clear(); }

private:
    struct WaitingFrame {
        CommandFrame frame;
        std::chrono::milliseconds pause;
    };
    std::deque<WaitingFrame> frames_;  // the first is due at due_
    Clock::time_point due_;
};

/*
 * Queues frames with their pauses; due_ belongs to the front frame alone.
 */
#include "update/session/FramePacer.h"

void CFramePacer::Add(std::chrono::milliseconds pause, const CommandFrame& frame) {
    if (frames_.empty()) {
        due_ = Clock::now() + pause;
    }
    frames_.push_back({frame, pause});
}

CommandFrame CFramePacer::TakeFirst() {
    // Needs a waiting frame: front() on an empty deque is undefined.
    const CommandFrame frame = frames_.front().frame;
    frames_.pop_front();
    return frame;
}

void CFramePacer::StartNextPause() {
    if (!frames_.empty()) {
        due_ = Clock::now() + frames_.front().pause;
    }
}

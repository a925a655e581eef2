/*
 * Keeps the probe's period and next due time; an empty period means stopped, and due_ then has no
 * meaning.
 */
#include "update/session/ProbeClock.h"

using namespace session;

std::optional<CProbeClock::Clock::time_point> CProbeClock::Due() const {
    if (!period_) {
        return std::nullopt;
    }
    return due_;
}

bool CProbeClock::TakeDueTick() {
    if (!period_ || Clock::now() < due_) {
        return false;
    }
    due_ = Clock::now() + *period_;
    return true;
}

void CProbeClock::StartProbing(std::chrono::milliseconds period) {
    period_ = period;
    due_ = Clock::now() + period;
    boxes_.Emit(ProbeTimerChanged{true});
}

void CProbeClock::StopProbing() {
    // A stop while already stopped announces nothing.
    if (period_) {
        period_.reset();
        boxes_.Emit(ProbeTimerChanged{false});
    }
}

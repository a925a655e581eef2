/*
 * Hands out ids for events to be acknowledged and delays the events behind one that must be
 * acknowledged first. An event carrying such an id starts a hold when Pass delivers it; Emit then
 * queues later events in waiting_ until Close is given that id, or Release ends all holding.
 */
#include "update/session/BoxHold.h"

#include <algorithm>
#include <utility>

#include "update/engine/OperatorAcknowledgement.h"

std::optional<int> CBoxHold::TakeAcknowledgement(const UpdateEvent& event) {
    if (open_.size() >= kMostOpen) {
        return std::nullopt;
    }
    const auto same = [&event](const UpdateEvent& earlier) { return SameEvent(earlier, event); };
    // Equal events count towards this limit even after their boxes are closed, until CaughtUp
    // clears the list.
    if (std::count_if(shown_.begin(), shown_.end(), same) >= kMostShown) {
        return std::nullopt;
    }
    shown_.push_back(event);
    open_.push_back(++nextBoxId_);
    return nextBoxId_;
}

void CBoxHold::Emit(SessionEvent event) {
    if (Holding()) {
        waiting_.push_back(std::move(event));
        return;
    }
    Pass(event);
}

std::optional<CBoxHold::Clock::duration> CBoxHold::Close(int id) {
    const auto found = std::find(open_.begin(), open_.end(), id);
    if (found == open_.end()) {
        return std::nullopt;
    }
    open_.erase(found);
    // Closing a box other than the holding one only frees its place among the open ones.
    if (holdingId_ != id) {
        return std::nullopt;
    }
    holdingId_.reset();
    const Clock::duration held = Clock::now() - holdingSince_;
    // Pass may start a new hold, so the test is repeated for each event; the rest then stay queued
    // in order.
    while (!waiting_.empty() && !Holding()) {
        const SessionEvent event = std::move(waiting_.front());
        waiting_.pop_front();
        Pass(event);
    }
    return held;
}

void CBoxHold::Release() {
    open_.clear();
    holdingId_.reset();
    std::deque<SessionEvent> waiting = std::exchange(waiting_, {});
    for (SessionEvent& event : waiting) {
        // Nobody would acknowledge an event now: it goes out as news alone.
        if (auto* reported = std::get_if<session::EngineReported>(&event)) {
            reported->acknowledgeId.reset();
        }
        // Delivered directly rather than through Pass, so no new hold can start here.
        deliver_(event);
    }
}

void CBoxHold::CaughtUp() {
    // While a box is open the counts stay, so repeats of its event still run into the limit.
    if (open_.empty()) {
        shown_.clear();
    }
}

void CBoxHold::Pass(const SessionEvent& event) {
    const auto* reported = std::get_if<session::EngineReported>(&event);
    if (reported != nullptr && reported->acknowledgeId && HoldsUntilAcknowledged(reported->event)) {
        // Set before delivery, so the hold is already recorded when the receiver gets the event.
        holdingId_ = *reported->acknowledgeId;
        holdingSince_ = Clock::now();
    }
    deliver_(event);
}

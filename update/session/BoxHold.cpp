#include "update/session/BoxHold.h"

#include <algorithm>
#include <utility>

#include "update/engine/OperatorAcknowledgement.h"

std::optional<int> CBoxHold::TakeAcknowledgement(const UpdateEvent& event) {
    if (catchingUp_) {
        const auto same = [&event](const UpdateEvent& earlier) { return SameEvent(earlier, event); };
        if (std::any_of(acknowledgedWhileCatchingUp_.begin(), acknowledgedWhileCatchingUp_.end(),
                        same)) {
            return std::nullopt;
        }
        acknowledgedWhileCatchingUp_.push_back(event);
    }
    return ++nextBoxId_;
}

void CBoxHold::Emit(SessionEvent event) {
    if (Open()) {
        waiting_.push_back(std::move(event));
        return;
    }
    Pass(event);
}

bool CBoxHold::Close(int id) {
    if (openId_ != id) {
        return false;
    }
    openId_.reset();
    catchingUp_ = true;
    while (!waiting_.empty() && !Open()) {
        const SessionEvent event = std::move(waiting_.front());
        waiting_.pop_front();
        Pass(event);
    }
    return true;
}

void CBoxHold::Release() {
    openId_.reset();
    std::deque<SessionEvent> waiting = std::exchange(waiting_, {});
    for (SessionEvent& event : waiting) {
        // Nobody would acknowledge an event now: it goes out as news alone.
        if (auto* reported = std::get_if<session::EngineReported>(&event)) {
            reported->acknowledgeId.reset();
        }
        deliver_(event);
    }
}

void CBoxHold::CaughtUp() {
    catchingUp_ = false;
    acknowledgedWhileCatchingUp_.clear();
}

void CBoxHold::Pass(const SessionEvent& event) {
    const auto* reported = std::get_if<session::EngineReported>(&event);
    if (reported != nullptr && reported->acknowledgeId) {
        openId_ = *reported->acknowledgeId;
        openSince_ = Clock::now();
    }
    deliver_(event);
}

#include "update/session/BoxHold.h"

#include <algorithm>

bool CBoxHold::ShouldShow(const std::string& text, const std::string& caption) const {
    if (!catchingUp_) {
        return true;
    }
    return std::find(shownWhileCatchingUp_.begin(), shownWhileCatchingUp_.end(),
                     std::pair(text, caption)) == shownWhileCatchingUp_.end();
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
    for (const SessionEvent& event : waiting) {
        if (!std::holds_alternative<session::MessageBoxShown>(event)) {
            deliver_(event);
        }
    }
}

void CBoxHold::CaughtUp() {
    catchingUp_ = false;
    shownWhileCatchingUp_.clear();
}

void CBoxHold::Pass(const SessionEvent& event) {
    if (const auto* box = std::get_if<session::MessageBoxShown>(&event)) {
        openId_ = box->id;
        openSince_ = Clock::now();
        if (catchingUp_) {
            shownWhileCatchingUp_.emplace_back(box->text, box->caption);
        }
    }
    deliver_(event);
}

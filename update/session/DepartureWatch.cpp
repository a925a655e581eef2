#include "update/session/DepartureWatch.h"

#include <algorithm>

using namespace session;

void CDepartureWatch::Start() {
    if (!frame_.IsConnected()) {
        // Already gone: its device vanished.
        boxes_.Emit(ReceiverGone{true});
        return;
    }
    departing_ = true;
    lastHeard_ = Clock::now();
    probeDue_ = lastHeard_;
}

void CDepartureWatch::Run() {
    if (!departing_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastHeard_ >= kDepartureSilence) {
        departing_ = false;
        boxes_.Emit(ReceiverGone{false});
        return;
    }
    if (now >= probeDue_) {
        probeDue_ = now + CMainFrameState::kProbeTimerPeriod;
        frame_.OnTimer(CMainFrameState::kProbeTimerId);
    }
}

CDepartureWatch::Clock::time_point CDepartureWatch::NextDue() const {
    return std::min(probeDue_, lastHeard_ + kDepartureSilence);
}

void CDepartureWatch::DiscardInput() {
    if (line_.DiscardReceived() > 0) {
        lastHeard_ = Clock::now();
    }
}

void CDepartureWatch::DeviceVanished() {
    if (departing_) {
        departing_ = false;
        boxes_.Emit(ReceiverGone{true});
    }
}

#include "update/headless/HeadlessFrontEnd.h"

#include "update/EngineTexts.h"

namespace {
constexpr char kApplicationErrorCaption[] = "Application Error";
}

CHeadlessFrontEnd::CHeadlessFrontEnd(SerialLinkFactory makeSerialPort)
    : caption_("Ostrel"), frame_(*this, *this, std::move(makeSerialPort)), view_(frame_, *this) {
    frame_.SetActiveView(&view_);
}

CHeadlessFrontEnd::~CHeadlessFrontEnd() {
    frame_.SetActiveView(nullptr);
    frame_.DisconnectPort();
}

void CHeadlessFrontEnd::AppendLine(const std::string& text) {
    lines_.push_back(text);
}

void CHeadlessFrontEnd::DeleteLine(int index) {
    if (index >= 0 && index < LineCount()) {
        lines_.erase(lines_.begin() + index);
    }
}

void CHeadlessFrontEnd::ShowMessageBox(const std::string& text, const std::string& caption,
                                       BoxIcon icon) {
    boxes_.push_back({text, caption, icon});
    if (onMessageBox) {
        onMessageBox(boxes_.back());
    }
}

void CHeadlessFrontEnd::StartTimer(int id, std::chrono::milliseconds period) {
    timers_[id] = Timer{period, Clock::now() + period};
}

void CHeadlessFrontEnd::PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) {
    {
        std::lock_guard lock(queueMutex_);
        notifications_.push_back({byteCount, portNumber});
    }
    queueChanged_.notify_one();
}

void CHeadlessFrontEnd::ShowCommFailure(const std::string& text) {
    ShowMessageBox(text, kApplicationErrorCaption, BoxIcon::Error);
}

bool CHeadlessFrontEnd::RunPending() {
    bool ran = false;
    for (;;) {
        Notification next;
        {
            std::lock_guard lock(queueMutex_);
            if (notifications_.empty()) {
                break;
            }
            next = notifications_.front();
            notifications_.pop_front();
        }
        frame_.OnCommReceived(next.byteCount, next.portNumber);
        ran = true;
    }
    // Like a window timer, a tick that fell due while the thread was busy is delivered once.
    const Clock::time_point now = Clock::now();
    for (auto it = timers_.begin(); it != timers_.end();) {
        const int id = it->first;
        if (it->second.due > now) {
            ++it;
            continue;
        }
        it->second.due = now + it->second.period;
        ++timerTicks_;
        frame_.OnTimer(id);
        ran = true;
        it = timers_.upper_bound(id);  // the tick may have started or stopped timers
    }
    return ran;
}

bool CHeadlessFrontEnd::RunUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        RunPending();
        if (done()) {
            return true;
        }
        Clock::time_point wakeUp = deadline;
        for (const auto& [id, timer] : timers_) {
            wakeUp = std::min(wakeUp, timer.due);
        }
        if (Clock::now() >= deadline) {
            return done();
        }
        std::unique_lock lock(queueMutex_);
        queueChanged_.wait_until(lock, wakeUp, [this] { return !notifications_.empty(); });
    }
}

void CHeadlessFrontEnd::RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
}

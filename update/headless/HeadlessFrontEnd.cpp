#include "update/headless/HeadlessFrontEnd.h"

#include <algorithm>
#include <type_traits>

namespace {
constexpr std::chrono::milliseconds kRecheck{20};
}

CHeadlessFrontEnd::CHeadlessFrontEnd(SessionOptions options, SerialLinkFactory makeSerialPort,
                                     bool closeBoxes)
    : closeBoxes_(closeBoxes), session_(*this, std::move(options), std::move(makeSerialPort)) {
    session_.Start();
}

CHeadlessFrontEnd::~CHeadlessFrontEnd() {
    Stop();
}

void CHeadlessFrontEnd::Stop() {
    session_.Stop();
    session_.Join();
}

void CHeadlessFrontEnd::OnSessionEvent(const SessionEvent& event) {
    {
        std::lock_guard hold(mutex_);
        Record(event);
        ++events_;
    }
    changed_.notify_all();
    if (closeBoxes_) {
        if (const auto* box = std::get_if<session::MessageBoxShown>(&event)) {
            session_.BoxClosed(box->id);
        }
    }
}

void CHeadlessFrontEnd::Record(const SessionEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, session::LineAppended>) {
                lines_.push_back(e.text);
            } else if constexpr (std::is_same_v<E, session::LineDeleted>) {
                if (e.index >= 0 && e.index < static_cast<int>(lines_.size())) {
                    lines_.erase(lines_.begin() + e.index);
                }
            } else if constexpr (std::is_same_v<E, session::LineReplaced>) {
                if (e.index >= 0 && e.index < static_cast<int>(lines_.size())) {
                    lines_[static_cast<std::size_t>(e.index)] = e.text;
                } else if (e.index == static_cast<int>(lines_.size())) {
                    lines_.push_back(e.text);
                }
            } else if constexpr (std::is_same_v<E, session::CurrentLineSet>) {
                currentLine_ = e.index;
            } else if constexpr (std::is_same_v<E, session::ProgressRangeSet>) {
                progressMaximum_ = e.maximum;
            } else if constexpr (std::is_same_v<E, session::ProgressPositionSet>) {
                progressPosition_ = e.position;
            } else if constexpr (std::is_same_v<E, session::MessageBoxShown>) {
                boxes_.push_back({e.text, e.caption, e.icon});
            } else if constexpr (std::is_same_v<E, session::CaptionSet>) {
                caption_ = e.text;
            } else if constexpr (std::is_same_v<E, session::PortsFound>) {
                portNames_ = e.portNames;
            } else if constexpr (std::is_same_v<E, session::Connected>) {
                connected_ = true;
                connectionKnown_ = true;
            } else if constexpr (std::is_same_v<E, session::ConnectFailed>) {
                connected_ = false;
                connectionKnown_ = true;
            } else if constexpr (std::is_same_v<E, session::Disconnected>) {
                connected_ = false;
            } else if constexpr (std::is_same_v<E, session::UpdateIdentified>) {
                identity_ = e.identity;
            } else if constexpr (std::is_same_v<E, session::BlockSent>) {
                blocksSent_ = e.block;
            } else if constexpr (std::is_same_v<E, session::ProbeTimerChanged>) {
                probeTimerRunning_ = e.running;
            } else if constexpr (std::is_same_v<E, session::UpdateStarted>) {
                ++updatesStarted_;
            } else if constexpr (std::is_same_v<E, session::ProbeTicked>) {
                ++timerTicks_;
                if (!connected_) {
                    ++ticksWhileDisconnected_;
                }
            } else if constexpr (std::is_same_v<E, session::UpdateFinished>) {
                results_.push_back(e);
            }
        },
        event);
}

bool CHeadlessFrontEnd::RunUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard hold(mutex_);
            seen = events_;
        }
        if (done()) {
            return true;
        }
        // `done` may also watch things that raise no event (what a test queued for the line):
        // it is looked at again every slice.
        std::unique_lock hold(mutex_);
        changed_.wait_until(hold, std::min(deadline, std::chrono::steady_clock::now() + kRecheck),
                            [&] { return events_ != seen; });
        if (std::chrono::steady_clock::now() >= deadline) {
            hold.unlock();
            return done();
        }
    }
}

bool CHeadlessFrontEnd::WaitForConnection(std::chrono::milliseconds timeout) {
    RunUntil(
        [this] {
            std::lock_guard hold(mutex_);
            return connectionKnown_;
        },
        timeout);
    return Connected();
}

#define VELNOR_LOCKED_GETTER(Type, Name, field) \
    Type CHeadlessFrontEnd::Name() const {      \
        std::lock_guard hold(mutex_);           \
        return field;                           \
    }

VELNOR_LOCKED_GETTER(std::vector<std::string>, Lines, lines_)
VELNOR_LOCKED_GETTER(int, CurrentLine, currentLine_)
VELNOR_LOCKED_GETTER(std::uint32_t, ProgressMaximum, progressMaximum_)
VELNOR_LOCKED_GETTER(std::uint32_t, ProgressPosition, progressPosition_)
VELNOR_LOCKED_GETTER(std::vector<CHeadlessFrontEnd::MessageBox>, MessageBoxes, boxes_)
VELNOR_LOCKED_GETTER(std::string, Caption, caption_)
VELNOR_LOCKED_GETTER(bool, Connected, connected_)
VELNOR_LOCKED_GETTER(std::vector<std::string>, PortNames, portNames_)
VELNOR_LOCKED_GETTER(std::vector<session::UpdateFinished>, Results, results_)
VELNOR_LOCKED_GETTER(std::optional<UpdateIdentity>, Identity, identity_)
VELNOR_LOCKED_GETTER(std::uint32_t, BlocksSent, blocksSent_)
VELNOR_LOCKED_GETTER(std::uint64_t, EventCount, events_)

VELNOR_LOCKED_GETTER(std::uint64_t, TimerTicks, timerTicks_)
VELNOR_LOCKED_GETTER(std::uint32_t, UpdatesStarted, updatesStarted_)
VELNOR_LOCKED_GETTER(std::uint64_t, TicksWhileDisconnected, ticksWhileDisconnected_)

#undef VELNOR_LOCKED_GETTER

bool CHeadlessFrontEnd::TimerRunning(int id) const {
    std::lock_guard hold(mutex_);
    return id == CMainFrameState::kProbeTimerId && probeTimerRunning_;
}

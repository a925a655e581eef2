#pragma once
// A front end without a window: it owns the engine (main frame state and update view state),
// records what the engine shows, and runs the serial port's "bytes received" notifications and
// the probe timer's ticks on the thread that calls RunUntil — the same events, in the same
// order, as the window's event loop delivers them. End-to-end tests and benchmarks drive whole
// updates through it.
//
// Threads: PostCommReceived may be called from any thread (the serial reader); everything else
// belongs to the thread that owns the object.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/SerialOwner.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"
#include "update/UpdateViewState.h"

class CHeadlessFrontEnd final : public IScreen, public ISerialOwner {
public:
    struct MessageBox {
        std::string text;
        std::string caption;
        BoxIcon icon;
    };

    explicit CHeadlessFrontEnd(SerialLinkFactory makeSerialPort = RealSerialLinkFactory());
    ~CHeadlessFrontEnd() override;

    CMainFrameState& Frame() { return frame_; }
    CUpdateViewState& View() { return view_; }

    // Runs posted notifications and due timer ticks until `done` holds or `timeout` has passed;
    // returns whether `done` holds. Sleeps in between: an idle wait costs no CPU.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs events for the whole duration.
    void RunFor(std::chrono::milliseconds duration);

    // What the engine has shown.
    const std::vector<std::string>& Lines() const { return lines_; }
    int CurrentLine() const { return currentLine_; }
    std::uint32_t ProgressMaximum() const { return progressMaximum_; }
    std::uint32_t ProgressPosition() const { return progressPosition_; }
    const std::vector<MessageBox>& MessageBoxes() const { return boxes_; }
    const std::string& Caption() const { return caption_; }
    bool TimerRunning(int id) const { return timers_.count(id) != 0; }
    std::uint64_t TimerTicks() const { return timerTicks_; }

    // Called inside ShowMessageBox, as a modal box's event loop would run while it is open.
    std::function<void(const MessageBox&)> onMessageBox;

    // IScreen
    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override { return static_cast<int>(lines_.size()); }
    void SetCurrentLine(int index) override { currentLine_ = index; }
    void SetProgressRange(std::uint32_t maximum) override { progressMaximum_ = maximum; }
    void SetProgressPosition(std::uint32_t position) override { progressPosition_ = position; }
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override { caption_ = text; }
    void StartTimer(int id, std::chrono::milliseconds period) override;
    void StopTimer(int id) override { timers_.erase(id); }

    // ISerialOwner
    void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) override;
    void ShowCommFailure(const std::string& text) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
    };
    struct Notification {
        std::uint32_t byteCount;
        std::int32_t portNumber;
    };

    bool RunPending();

    // Declared before the engine: the serial reader may post until the engine has torn the
    // port down.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Notification> notifications_;

    std::vector<std::string> lines_;
    int currentLine_ = -1;
    std::uint32_t progressMaximum_ = 0;
    std::uint32_t progressPosition_ = 0;
    std::vector<MessageBox> boxes_;
    std::string caption_;
    std::map<int, Timer> timers_;
    std::uint64_t timerTicks_ = 0;

    CMainFrameState frame_;
    CUpdateViewState view_;
};

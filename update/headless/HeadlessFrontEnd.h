#pragma once
// A front end without a window: it runs one update session and records what the session shows
// (the message list, the progress bar, boxes, the caption, the connection and the updates'
// results), so that end-to-end tests, benchmarks and scripted runs can follow an update and
// wait for what they expect.
//
// Threads: the session's events arrive on the session's thread; every accessor and RunUntil may
// be called from any other thread (each accessor returns a copy taken under a lock). RunUntil
// wakes at once for every event but a block's own (session::IsPerBlock), which it sees within
// 20 ms.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/transcript/FrontEndScreen.h"
#include "update/transcript/FrontEndTranscript.h"
#include "update/session/UpdateSession.h"

class CHeadlessFrontEnd final : public ISessionListener {
public:
    struct MessageBox {
        std::string text;
        std::string caption;
        BoxIcon icon;
    };

    // Runs a session with these options. Boxes are closed as soon as they are recorded, as an
    // operator would click OK, unless `closeBoxes` is false.
    explicit CHeadlessFrontEnd(SessionOptions options, TransportMaker makeTransport = {},
                               bool closeBoxes = true);
    ~CHeadlessFrontEnd() override;

    CUpdateSession& Session() { return session_; }

    // Waits until `done` holds (checked after every event) or `timeout` has passed; returns
    // whether `done` holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Waits until the session has reported that it is connected (or has failed to connect).
    bool WaitForConnection(std::chrono::milliseconds timeout);
    // Stops the session and waits for its end.
    void Stop();

    std::vector<std::string> Lines() const;
    int CurrentLine() const;
    std::uint32_t ProgressMaximum() const;
    std::uint32_t ProgressPosition() const;
    std::vector<MessageBox> MessageBoxes() const;
    std::string Caption() const;
    bool Connected() const;
    std::vector<std::string> PortNames() const;
    std::vector<session::UpdateFinished> Results() const;
    std::optional<UpdateIdentity> Identity() const;
    std::uint32_t BlocksSent() const;
    std::uint64_t EventCount() const;
    // The window's probe timer has this id.
    static constexpr int kProbeTimerId = 2;
    bool TimerRunning(int id) const;  // the probe timer (kProbeTimerId)
    std::uint64_t TimerTicks() const;
    std::uint32_t UpdatesStarted() const;
    // Ticks that fell due while not connected (their probes went nowhere).
    std::uint64_t TicksWhileDisconnected() const;

    void OnSessionEvent(const SessionEvent& event) override;

private:
    // What the engine's events have shown, in the window's words, as the window shows them.
    class CRecordedScreen final : public IFrontEndScreen {
    public:
        int LineCount() const override { return static_cast<int>(lines.size()); }
        void AppendLine(const std::string& text) override { lines.push_back(text); }
        void DeleteLine(int index) override { lines.erase(lines.begin() + index); }
        void ReplaceLine(int index, const std::string& text) override {
            lines[static_cast<std::size_t>(index)] = text;
        }
        void SetCurrentLine(int index) override { currentLine = index; }
        void SetProgressRange(std::uint32_t maximum) override { progressMaximum = maximum; }
        void SetProgressPosition(std::uint32_t position) override { progressPosition = position; }
        void ShowBox(const FrontEndBox& box) override {
            boxes.push_back({box.text, box.caption, box.icon});
        }
        void SetCaption(const std::string& text) override { caption = text; }

        std::vector<std::string> lines;
        int currentLine = -1;
        std::uint32_t progressMaximum = 0;
        std::uint32_t progressPosition = 0;
        std::vector<MessageBox> boxes;
        std::string caption = "Ostrel";
    };

    void Record(const SessionEvent& event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    CRecordedScreen screen_;
    CFrontEndTranscript transcript_{screen_};
    bool connected_ = false;
    bool connectionKnown_ = false;
    std::vector<std::string> portNames_;
    std::vector<session::UpdateFinished> results_;
    std::optional<UpdateIdentity> identity_;
    std::uint32_t blocksSent_ = 0;
    std::uint64_t events_ = 0;
    bool probeTimerRunning_ = false;
    std::uint64_t timerTicks_ = 0;
    std::uint32_t updatesStarted_ = 0;
    std::uint64_t ticksWhileDisconnected_ = 0;
    const bool closeBoxes_;

    // Last: the session's thread ends before the records it writes to go.
    CUpdateSession session_;
};

#pragma once
// The screen inside a session: every call the transcript makes on it becomes an event for the
// front end, and the probe the engine starts becomes a deadline the session's loop keeps.
//
// A delete of the last line followed by an append is one event, LineReplaced: the engine
// rewrites the address line of a transfer that way once per block, and a front end shows it as
// one change. The delete is held until the next call on the screen tells which it was; whatever
// comes next that is not an append lets the held delete go out first as LineDeleted, so the
// order of events stays the order of calls.
//
// Called on the session's thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "update/Screen.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/BoxHold.h"
#include "update/session/ProbeSchedule.h"

class CScreenEvents final : public IScreen, public IProbeSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit CScreenEvents(CBoxHold& boxes) : boxes_(boxes) {}

    // A delete held back to see whether a line replaces it goes out as LineDeleted.
    void FlushHeldDelete();

    // When the probe timer's next tick falls due; none while it is stopped.
    std::optional<Clock::time_point> ProbeDue() const;
    // True when a tick is due now, and the next one is then due a period later: like a window
    // timer, a tick that fell due while the thread was busy is delivered once.
    bool TakeDueTick();

    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override { return lineCount_; }
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override;
    void StartProbing(std::chrono::milliseconds period) override;
    void StopProbing() override;

private:
    CBoxHold& boxes_;
    int lineCount_ = 0;
    std::optional<int> heldDelete_;  // a deleted last line, until we know if a line replaces it
    int nextBoxId_ = 0;
    std::optional<std::chrono::milliseconds> probePeriod_;
    Clock::time_point probeDue_;
};

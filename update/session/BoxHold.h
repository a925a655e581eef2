#pragma once
// A box the engine raised holds the conversation, the order this project chose so that what the
// operator reads comes before whatever follows it on the line: until the front end reports it
// closed, what the engine reported after it waits here and reaches the front end
// only then, in order; the session meanwhile feeds no reply, runs no tick and writes no frame.
//
// Never more than one box is open: a box raised while one is open waits behind it like any
// other event. Once a box is closed the session catches up on what arrived meanwhile; a box
// identical to one already shown during that catch-up is not shown again, so a flood of replies
// that each raise the same box opens it a bounded number of times.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/session/SessionEvents.h"

class CBoxHold {
public:
    using Clock = std::chrono::steady_clock;
    using Deliver = std::function<void(const SessionEvent&)>;

    explicit CBoxHold(Deliver deliver) : deliver_(std::move(deliver)) {}

    // Whether a box the engine raises now is to be shown at all.
    bool ShouldShow(const std::string& text, const std::string& caption) const;
    // Passes the event on, or keeps it while a box is open. A box passed on opens the hold.
    void Emit(SessionEvent event);
    // The front end closed box `id`. What waited behind it goes out, up to and including the
    // next box, if one waited. True when it was the open box.
    bool Close(int id);
    // The session ends: what waited goes out, except boxes, which nobody would close.
    void Release();

    bool Open() const { return openId_.has_value(); }
    // When the box now open was shown.
    Clock::time_point OpenSince() const { return openSince_; }
    bool CatchingUp() const { return catchingUp_; }
    // Nothing that arrived while a box was open is left to handle.
    void CaughtUp();

private:
    void Pass(const SessionEvent& event);

    Deliver deliver_;
    std::optional<int> openId_;
    Clock::time_point openSince_;
    std::deque<SessionEvent> waiting_;
    bool catchingUp_ = false;
    std::vector<std::pair<std::string, std::string>> shownWhileCatchingUp_;
};

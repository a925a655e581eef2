#pragma once
// An event the operator must acknowledge (OperatorAcknowledgement.h) holds the conversation, the
// order this project chose so that what the operator reads comes before whatever follows it on
// the line: once it has gone out, until the front end reports it acknowledged (its box closed), what the engine
// reported after it waits here and reaches the front end only then, in order; the session
// meanwhile feeds no reply, runs no tick and writes no frame.
//
// Never more than one box is open: a box raised while one is open waits behind it like any
// other event. Once a box is closed the session catches up on what arrived meanwhile; an event
// the same as one already acknowledged during that catch-up gets no box again, so a flood of
// replies that each complete the update opens the box a bounded number of times. The hold goes
// by the engine's event, never by the words its box is shown in.

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "update/engine/UpdateEvents.h"
#include "update/session/SessionEvents.h"

class CBoxHold {
public:
    using Clock = std::chrono::steady_clock;
    using Deliver = std::function<void(const SessionEvent&)>;

    explicit CBoxHold(Deliver deliver) : deliver_(std::move(deliver)) {}

    // The engine reported an event the operator must acknowledge: the id to acknowledge it with,
    // or none when the same event was acknowledged already while catching up (it then goes out
    // as news alone, and holds nothing).
    std::optional<int> TakeAcknowledgement(const UpdateEvent& event);
    // Passes the event on, or keeps it while a box is open. A box passed on opens the hold.
    void Emit(SessionEvent event);
    // The front end acknowledged `id` (closed its box). What waited behind it goes out, up to
    // and including the next event to acknowledge, if one waited. True when it was the open one.
    bool Close(int id);
    // The session ends: what waited goes out, as news that nobody need acknowledge.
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
    int nextBoxId_ = 0;
    bool catchingUp_ = false;
    std::vector<UpdateEvent> acknowledgedWhileCatchingUp_;
};

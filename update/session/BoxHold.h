#pragma once
// The boxes the engine raises (events the operator must acknowledge, OperatorAcknowledgement.h)
// on their way to the front end. A box leaves the rest of the conversation running, as a modal
// box whose message loop goes on dispatching: replies and probe ticks that come while it is open
// are handled at once, and their lines, and a box they raise over it, reach the front end while
// it is still open.
//
// Only what the step that raised a box does after it waits for the operator: a box for which
// HoldsUntilAcknowledged is true (a failed device call, whose step goes on after it) holds the
// conversation from the moment it goes out until the front end reports it acknowledged. What the
// engine reported after it waits here and reaches the front end only then, in order; the session
// meanwhile feeds no reply, runs no tick and writes no frame.
//
// Floods are bounded: never more than kMostOpen boxes are open at once, and from the first box
// until every box is closed and nothing is left to read, the same event gets a box at most
// kMostShown times. An event that gets no box goes out as news alone, so a flood of replies that
// each complete the update opens the box twice. The hold goes by the engine's event, never by the
// words its box is shown in.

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

    // The most boxes open at once, and the most times one event gets a box until every box is
    // closed and the line read out.
    static constexpr std::size_t kMostOpen = 2;
    static constexpr int kMostShown = 2;

    explicit CBoxHold(Deliver deliver) : deliver_(std::move(deliver)) {}

    // The engine reported an event the operator must acknowledge: the id to acknowledge it with,
    // or none when the flood bound leaves it no box (it then goes out as news alone, and holds
    // nothing). An id given counts as an open box until it is closed.
    std::optional<int> TakeAcknowledgement(const UpdateEvent& event);
    // Passes the event on, or keeps it while a box holds the conversation. A box that holds,
    // passed on, starts the hold.
    void Emit(SessionEvent event);
    // The front end acknowledged `id` (closed its box). When it was the box that held the
    // conversation, what waited behind it goes out, up to and including the next box that holds,
    // if one waited, and the answer is how long the conversation was held; none otherwise.
    std::optional<Clock::duration> Close(int id);
    // The session ends: what waited goes out, as news that nobody need acknowledge.
    void Release();

    // A box is open (holding the conversation or not).
    bool Open() const { return !open_.empty(); }
    // A box that holds the conversation is open.
    bool Holding() const { return holdingId_.has_value(); }
    // Every box is closed, but what arrived while they were open may not all be handled yet: the
    // flood bound still counts the boxes shown.
    bool CatchingUp() const { return open_.empty() && !shown_.empty(); }
    // Nothing that arrived while boxes were open is left to handle: the flood bound starts
    // afresh (nothing happens while a box is still open).
    void CaughtUp();

private:
    void Pass(const SessionEvent& event);

    Deliver deliver_;
    std::vector<int> open_;  // ids given and not yet closed
    std::optional<int> holdingId_;
    Clock::time_point holdingSince_;
    std::deque<SessionEvent> waiting_;
    int nextBoxId_ = 0;
    // The events given a box since the flood bound last started afresh.
    std::vector<UpdateEvent> shown_;
};

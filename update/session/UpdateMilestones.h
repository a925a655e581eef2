#pragma once
// The milestones of an update and the bounded waits between them.
//
// The engine reports an update's milestones among its events (started, identified, block sent,
// awaiting completion, ended); this keeps where the update stands (the identity, the last block and
// its address), passes each milestone on as an event, and ends the update once with one
// UpdateFinished, whichever way it ends: by the engine's outcome, by a bounded wait that ran
// out, or by the session (device lost, write failed, stopped).
//
// A bounded wait runs from a milestone to the next answer it expects: from Update to the board
// code, from each block to its acknowledgement, from the last block of a two-part update to the
// completion reply. A bound of zero waits for ever (the window, whose operator ends a run). A wait
// that runs out stops the probing and ends the update with TimedOut; the time a box held the
// conversation belongs to the operator and is not counted.
//
// Called on the session's thread only.

#include <chrono>
#include <cstdint>

#include "update/engine/UpdateEngine.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/BoxHold.h"
#include "update/session/DepartureWatch.h"
#include "update/session/ProbeSchedule.h"
#include "update/session/ReceiverLine.h"
#include "update/session/SessionEvents.h"

struct SessionOptions;

class CUpdateMilestones final : public IUpdateEvents {
public:
    using Clock = std::chrono::steady_clock;

    // `probe` is the engine's probe, which a wait that runs out stops; `engine` is the engine,
    // read for what the end of an update reports; an update that starts ends `departure`.
    CUpdateMilestones(const SessionOptions& options, CBoxHold& boxes, IProbeSchedule& probe,
                      const CUpdateEngine& engine, const CReceiverLine& line,
                      CDepartureWatch& departure);

    // Takes the milestones among the engine's events; the others pass by.
    void OnUpdateEvent(const UpdateEvent& event) override;

    void OnUpdateStarted();
    void OnUpdateIdentified(const UpdateIdentity& identity);
    void OnBlockSent(std::uint32_t block, std::uint32_t address);
    void OnAwaitingCompletion();
    // `refusedCode`: the board code the engine refused, for an update it ended so.
    void OnUpdateEnded(UpdateOutcome outcome, const std::string& refusedCode = {});

    bool UpdateRunning() const { return updateRunning_; }
    // The board code the last update that ended heard; empty when it heard none.
    const std::string& LastBoardCode() const { return lastBoardCode_; }
    // The update runs and has no board code yet: the receiver is being switched off and on.
    bool Probing() const { return updateRunning_ && identity_.image == 0; }
    // The update runs and has sent blocks.
    bool Transferring() const { return updateRunning_ && lastBlock_ > 0; }

    // When the wait now running runs out; none when nothing is awaited.
    std::optional<Clock::time_point> WaitDue() const;
    // Ends the update with TimedOut (or DeviceLost, for a board code awaited from a device that
    // vanished and never came back) once its wait has run out; not while a box holds the
    // conversation.
    void CheckBoundedWait();
    // A box held the conversation for `held`: the wait runs on from where it stood.
    void PauseWait(Clock::duration held) { awaitedDue_ += held; }

    // The end of the running update as it stands now, for the session to complete and pass to
    // EndUpdate.
    session::UpdateFinished Finished(UpdateOutcome result) const;
    // Ends the update: fills in the board code and the blocks that went out whole, and emits
    // UpdateFinished.
    void EndUpdate(session::UpdateFinished finished);

private:
    void Arm(session::Awaited awaited, std::chrono::milliseconds bound);
    static session::UpdateFinished Finished(UpdateOutcome result, session::Awaited awaited,
                                            std::uint32_t block, std::uint32_t address,
                                            std::chrono::milliseconds waited = {});
    std::uint32_t BlocksOnLine() const;

    const SessionOptions& options_;
    CBoxHold& boxes_;
    IProbeSchedule& probe_;
    const CUpdateEngine& engine_;
    const CReceiverLine& line_;
    CDepartureWatch& departure_;

    bool updateRunning_ = false;
    UpdateIdentity identity_;
    std::string refusedCode_;  // a board code the engine refused, which reached no identity
    // The reply that carried this update's board code, and the banner before it.
    std::string heardReply_;
    std::string heardBanner_;
    std::string lastBoardCode_;  // the code the last update that ended heard
    std::string refusalDetail_;  // the line's text for a speed the server did not confirm
    std::uint32_t lastBlock_ = 0;
    std::uint32_t lastAddress_ = 0;
    session::Awaited awaited_ = session::Awaited::Nothing;
    std::chrono::milliseconds awaitedBound_{0};
    Clock::time_point awaitedDue_;
};

#pragma once
// An update session: one port's whole conversation with a receiver, on a thread of its own.
//
// It owns the engine (update/engine: the conversation without I/O), the
// serial port and the reply decoder (ReceiverLine.h), and runs them on its thread with its own
// loop: the port's input, the probe timer's deadline, frames waiting out their pause, the
// bounded waits, and the commands a front end posts (Link, Break connection, port number,
// Update, box closed, stop). Only that thread touches engine state. What happens reaches the
// front end as events (SessionEvents.h), delivered on the session's thread: the engine's own
// events as they are, which each front end renders in its own words, and the session's. A box
// the engine raises leaves the rest of the conversation running; only a box whose step goes on
// after it (a failed device call) holds the conversation until the front end reports it
// acknowledged (BoxHold.h).
//
// This class is the loop (UpdateSession.cpp; what it sleeps on: SessionWait.cpp; the commands
// as it acts on them: SessionCommands.cpp); each of its pieces keeps one job: the engine's
// events on their way to the front end (UpdateEventRoute.h), the probe's clock (ProbeClock.h), the
// update's milestones and bounded waits (UpdateMilestones.h), the engine's frames and speed
// changes carried out on the port (ReceiverLine.h, FramePacer.h), connecting and opening a
// vanished device again (PortConnection.h), the departure watch between updates
// (DepartureWatch.h), and the hold a frame that did not go out whole puts on the line
// (WriteHold.h).
//
// The window runs one session; the command line runs one per port. Commands may be posted from
// any thread and return at once; the session acts on them in the order posted, and each one
// checks its enable rule there (Link only while not connected, Update only while connected...).
//
// Bounded waits (SessionOptions) are off by default, as the window waits: a lost
// reply stalls the run until the operator gives Update again. The command line sets them; a
// wait that runs out ends the update with UpdateFinished{TimedOut} and stops the probing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "update/engine/UpdateEngine.h"
#include "update/session/BoxHold.h"
#include "update/session/CommandQueue.h"
#include "update/session/DepartureWatch.h"
#include "update/session/FramePacer.h"
#include "update/session/PortConnection.h"
#include "update/session/ProcessorHold.h"
#include "update/session/ProbeClock.h"
#include "update/session/ReceiverLine.h"
#include "update/session/SessionEvents.h"
#include "update/session/SessionOptions.h"
#include "update/session/UpdateEventRoute.h"
#include "update/session/UpdateMilestones.h"
#include "update/session/WriteHold.h"

class CUpdateSession final : private IEngineActions {
public:
    // makeTransport makes each connection's transport; without one, real ports through
    // options.portMap.
    CUpdateSession(ISessionListener& listener, SessionOptions options,
                   TransportMaker makeTransport = {});
    // Stops the session (as Stop) and waits for its thread.
    ~CUpdateSession() override;

    CUpdateSession(const CUpdateSession&) = delete;
    CUpdateSession& operator=(const CUpdateSession&) = delete;

    // Starts the thread: it finds the ports, then connects (as the options say). False when no
    // thread could be started (nothing runs, no event comes).
    bool Start();
    // Why Start failed: the errno value (EMFILE, ENFILE when no descriptor was left; EAGAIN when
    // no thread could be started); 0 otherwise.
    int StartError() const { return startError_; }

    // Commands, from any thread.
    void Link();
    void BreakConnection();
    void SetPortNumber(std::int32_t portNumber);
    void Update();
    // Outside an update: probes on (every 300 ms) without acting on any answer, and reports
    // ReceiverGone once nothing has been heard for kDepartureSilence or the device vanishes.
    // Update ends the watch.
    void AwaitDeparture();
    void BoxClosed(int boxId);
    // Answers with SyncReached{token} once every command posted before it has been acted on and
    // the replies already taken from the line are handled (unless a box that holds the
    // conversation, or a pause, holds them).
    void Sync(std::uint64_t token);
    // Ends the session: a frame being written is finished (at most kStopWriteLimit, however many
    // replies wait behind it; the session's thread never waits on the line), the port is
    // closed, an update in progress ends as Interrupted, and SessionEnded is the last event.
    void Stop();
    // Waits until the thread has ended (after Stop, or at once when it never started).
    void Join();

    static constexpr std::chrono::milliseconds kStopWriteLimit{2000};
    // How often a vanished device's address is looked at.
    static constexpr std::chrono::milliseconds kReopenPeriod = CPortConnection::kReopenPeriod;
    // A line silent this long while probing: the receiver that answered has gone.
    static constexpr std::chrono::milliseconds kDepartureSilence =
        CDepartureWatch::kDepartureSilence;

private:
    using CommandKind = CCommandQueue::Kind;
    using Command = CCommandQueue::Command;
    using Clock = std::chrono::steady_clock;

    void Run();
    void WaitForWork();
    void PullDeviceInput(short revents);
    void NoteDeviceLoss();
    bool RunCommands();
    void BreakConnectionNow();
    void SendDueFrame();
    void HandleDeviceLost();
    bool PortWriting() const { return line_.Writing(); }
    void CheckWriteFailure();
    void DiscardHeldInput();
    // What was taken from the line: dropped while writes are held, else handled unless a box
    // or a pause holds it.
    void HandleTakenInput();
    void TakeInput();
    void FeedReplies();
    void StartDepartureWatch();
    void RunDueTick();
    void CloseBox(int id);
    void NoteCaughtUp();
    void Finish();
    void Emit(SessionEvent event);

    // IEngineActions: what the engine asks, carried out on the session's thread. A frame with a
    // pause, or asked for while the conversation is held, waits in frames_, so the bytes on the
    // wire come in the same order as if the thread had slept. A speed change is made once the
    // engine's call has returned (AnswerSpeedChange), before the engine hears anything else.
    void SendFrame(std::chrono::milliseconds pause, const CommandFrame& frame) override;
    void SetSpeed(std::uint32_t baudRate) override { speedAsked_ = baudRate; }
    void StartProbing(std::chrono::milliseconds period) override { probe_.StartProbing(period); }
    void StopProbing() override { probe_.StopProbing(); }
    void AnswerSpeedChange();

    bool FrameWaiting() const { return frames_.Waiting(); }
    // The conversation waits: a frame waits out its pause, or a box that holds it is open, or
    // the port still writes a frame (the engine is, as far as the line can tell,
    // still sending: a reply that comes meanwhile is not the frame's answer). No reply is fed,
    // no tick runs, and every frame asked for goes through frames_.
    bool Holding() const { return FrameWaiting() || boxes_.Holding() || PortWriting(); }

    ISessionListener& listener_;
    const SessionOptions options_;

    // Shared with other threads.
    CCommandQueue commands_;
    int startError_ = 0;
    std::thread thread_;

    // The session thread's own.
    CBoxHold boxes_;
    CFramePacer frames_;
    // The port and the reply decoder: the engine asks, the session does.
    CReceiverLine line_;
    bool stopping_ = false;
    short deviceEvents_ = 0;  // what the last poll reported for the device
    CProcessorHold processor_;  // held while transferring, as the options say
    // The open port found its device gone (or a write did); handled once the conversation is
    // free, forgotten when the port is closed first.
    bool deviceLostPosted_ = false;
    CDepartureWatch departure_;
    CPortConnection connection_;
    // The engine's events go through route_ to the front end, then to milestones_. probe_ keeps
    // the probe's deadline.
    CProbeClock probe_;
    CUpdateMilestones milestones_;
    CUpdateEventRoute route_;
    CWriteHold writeHold_;
    std::optional<std::uint32_t> speedAsked_;  // a speed change the engine awaits

    // Declared last: built after, and torn down before, everything the engine reaches.
    CUpdateEngine engine_;
};

#pragma once
// An update session: one port's whole conversation with a receiver, on a thread of its own.
//
// It owns the engine (the main frame's shared state and the update view's transfer state), the
// serial port and the reply decoder, and runs them on its thread with its own loop: the
// reader's "bytes received", the probe timer's deadline, frames waiting out their pause, the
// bounded waits, and the commands a front end posts (Link, Break connection, port number,
// Update, box closed, stop). Only that thread touches engine state. What happens reaches the
// front end as events (SessionEvents.h), delivered on the session's thread. A box the engine
// raises holds the conversation until the front end reports it closed (BoxHold.h).
//
// The window runs one session; the command line runs one per port. Commands may be posted from
// any thread and return at once; the session acts on them in the order posted, and each one
// checks its enable rule there (Link only while not connected, Update only while connected...).
//
// Bounded waits (SessionOptions) are off by default, as the window has always waited: a lost
// reply stalls the run until the operator gives Update again. The command line sets them; a
// wait that runs out ends the update with UpdateFinished{TimedOut} and stops the probing.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serial/SerialOwner.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"
#include "update/UpdateViewState.h"
#include "update/session/BoxHold.h"
#include "update/session/SessionEvents.h"

struct SessionOptions {
    // The port: the stored PortOfMonitor text ("COM3"), or a number that overrides it.
    std::string monitorPortSetting;
    std::optional<std::int32_t> portNumber;
    // Probe COM1..COM255 at start for the Port dialog's list (opens every mapped device).
    bool probePorts = true;
    // Connect at start, as the window does when it is created.
    bool connectAtStart = true;
    // Bounded waits; zero waits for ever.
    std::chrono::milliseconds boardCodeWait{0};   // from Update until the board code
    std::chrono::milliseconds blockAckWait{0};    // from each block until its acknowledgement
    std::chrono::milliseconds completionWait{0};  // for the completion reply of a two-part update
    // The list line when the device goes away (one %d), in the front end's language.
    std::string connectionLostFormat;
    // The session's own thread polls the device and takes its input, instead of the serial
    // port's reader thread: one thread hop less for every acknowledgement.
    bool readOnSessionThread = true;
    // A reply that came while a frame was still being written cannot be that frame's answer:
    // drop it (the command line). Off, it is taken once the frame is out (the window, as it has
    // always acted on every acknowledgement).
    bool dropRepliesBeforeFrameWhole = false;
    // The list line when a frame did not go out whole (one %d: the port number), in the front
    // end's language.
    std::string writeFailedFormat;
    // A device that vanishes is waited for at the same address and opened again when it comes
    // back (DeviceAwaited, then Connected{reopened}), as a USB receiver's device does when the
    // receiver is switched off and on. An update that was probing goes on probing across the
    // gap (its board-code wait still runs); one that was transferring still ends as DeviceLost.
    // Off for the window, which shows the connection lost as it always has.
    bool reopenVanishedDevice = false;
    // With reopenVanishedDevice: a device absent when the session connects at start is waited
    // for as well, instead of ConnectFailed.
    bool awaitAbsentDevice = false;
};

class CUpdateSession final : private IScreen, private ISerialOwner, private IFrameScheduler {
public:
    CUpdateSession(ISessionListener& listener, SessionOptions options,
                   SerialLinkFactory makeSerialPort = RealSerialLinkFactory());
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
    // Answers with SyncReached{token} once every command posted before it has been acted on.
    void Sync(std::uint64_t token);
    // Ends the session: a frame being written is finished (at most kStopWriteLimit, however many
    // replies wait behind it; the session's thread never waits on the line), the port is
    // closed, an update in progress ends as Interrupted, and SessionEnded is the last event.
    void Stop();
    // Waits until the thread has ended (after Stop, or at once when it never started).
    void Join();

    static constexpr std::chrono::milliseconds kStopWriteLimit{2000};
    // How often a vanished device's address is looked at.
    static constexpr std::chrono::milliseconds kReopenPeriod{200};
    // A line silent this long while probing: the receiver that answered has gone.
    static constexpr std::chrono::milliseconds kDepartureSilence{1000};

private:
    enum class CommandKind {
        Link,
        BreakConnection,
        SetPortNumber,
        Update,
        AwaitDeparture,
        BoxClosed,
        Sync,
        Stop
    };
    struct Command {
        CommandKind kind;
        std::int64_t value = 0;
    };
    struct WaitingFrame {
        CommandFrame frame;
        std::chrono::milliseconds pause;
    };
    using Clock = std::chrono::steady_clock;

    void Run();
    void Post(Command command);
    void Wake();
    void WaitForWork();
    void PullDeviceInput(short revents);
    bool RunCommands();
    void Connect();
    void BreakConnectionNow();
    void SendDueFrame();
    void HandleDeviceLost();
    bool PortWriting() const;
    void CheckWriteFailure();
    void DiscardHeldInput();
    std::uint32_t BlocksOnLine() const;
    bool DeviceAbsent(const SerialOpenResult& open) const;
    void AwaitDevice();
    void TryReopen();
    void TakeInput();
    void StartDepartureWatch();
    void RunDepartureWatch();
    void RunDueTick();
    void CheckBoundedWait();
    void Arm(session::Awaited awaited, std::chrono::milliseconds bound);
    static session::UpdateFinished Finished(session::UpdateResult result, session::Awaited awaited,
                                            std::uint32_t block, std::uint32_t address,
                                            std::chrono::milliseconds waited = {});
    void EndUpdate(session::UpdateFinished finished);
    void FlushHeldDelete();
    void CloseBox(int id);
    void NoteCaughtUp(const ISerialLink* port);
    void Finish();
    void Emit(SessionEvent event);

    // IScreen
    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override { return lineCount_; }
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override;
    void StartTimer(int id, std::chrono::milliseconds period) override;
    void StopTimer(int id) override;
    void OnUpdateStarted() override;
    void OnUpdateIdentified(const UpdateIdentity& identity) override;
    void OnBlockSent(std::uint32_t block, std::uint32_t address) override;
    void OnAwaitingCompletion() override;
    void OnUpdateEnded(UpdateOutcome outcome) override;

    // ISerialOwner (reader thread)
    void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) override;
    void PostDeviceLost(std::int32_t portNumber) override;

    // IFrameScheduler
    void SendAfter(std::chrono::milliseconds pause, const CommandFrame& frame) override;
    bool FrameWaiting() const override { return !waitingFrames_.empty(); }
    // While the port still writes a frame the engine is, as far as the line can tell, still
    // sending: no reply is fed and no tick runs (a reply that comes meanwhile is not the frame's
    // answer).
    bool Holding() const override { return FrameWaiting() || boxes_.Open() || PortWriting(); }

    ISessionListener& listener_;
    const SessionOptions options_;

    // Shared with other threads.
    int wakeDescriptor_ = -1;  // eventfd
    int startError_ = 0;
    std::mutex commandsMutex_;
    std::deque<Command> commands_;
    std::atomic<bool> bytesPosted_{false};
    std::atomic<std::int32_t> bytesPort_{0};
    std::atomic<bool> deviceLostPosted_{false};
    std::atomic<std::int32_t> lostPort_{0};
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};

    // The session thread's own.
    int lineCount_ = 0;
    std::optional<int> heldDelete_;  // a deleted last line, until we know if a line replaces it
    CBoxHold boxes_;
    int nextBoxId_ = 0;
    std::optional<std::chrono::milliseconds> probePeriod_;
    Clock::time_point probeDue_;
    std::deque<WaitingFrame> waitingFrames_;  // the first is due at frameDue_
    Clock::time_point frameDue_;
    bool updateRunning_ = false;
    UpdateIdentity identity_;
    std::uint32_t lastBlock_ = 0;
    std::uint32_t lastAddress_ = 0;
    session::Awaited awaited_ = session::Awaited::Nothing;
    std::chrono::milliseconds awaitedBound_{0};
    Clock::time_point awaitedDue_;
    bool stopping_ = false;
    // A frame did not go out whole: nothing is sent and what arrives is dropped until Update.
    bool writeHeld_ = false;
    short deviceEvents_ = 0;                      // what the last poll reported for the device
    std::optional<Clock::time_point> reopenDue_;  // the vanished device is looked for then
    bool departing_ = false;                      // AwaitDeparture's watch runs
    Clock::time_point lastHeard_;                 // the watch heard the line last
    Clock::time_point departureProbeDue_;

    // Declared last: built after, and torn down before, everything the engine reaches.
    CMainFrameState frame_;
    CUpdateViewState view_;
};

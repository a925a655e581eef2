#pragma once
// The state the whole conversation with the receiver shares, and the main frame's operations on
// it: sending commands, acting on the replies, the probe timer tick, and the connection's
// enable rules.
//
// It has no I/O of its own. It asks for frames and speed changes through ILineActions and for
// the probe's start and stop through IProbeSchedule, takes whole replies (OnReply) and the news
// of the connection (OnConnected, OnDeviceLost) from whoever owns the port, and reports what
// happens as update events (UpdateEvents.h); it knows nothing of lines, boxes or captions.
// Toolkit-free and single-threaded: an update session runs it on the session's thread, which
// owns the port and the reply decoder; engine tests drive it directly and record what it asks.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/ReplyDecoder.h"
#include "update/LineActions.h"
#include "update/ReplyTable.h"
#include "update/UpdateEvents.h"

// What the replies start on the frame's active view (the update view's transfer): the transfer
// for a board code, the next block for an acknowledgement.
class IActiveView {
public:
    virtual ~IActiveView() = default;
    // The receiver reported `boardCode` (`normalised`: the normalisation table rewrote it).
    virtual void StartTransfer(const std::string& boardCode, bool normalised) = 0;
    virtual void SendNextBlock() = 0;
};

class CMainFrameState final {
public:
    static constexpr int kProbeTimerId = 2;
    static constexpr std::chrono::milliseconds kProbeTimerPeriod{300};
    static constexpr std::chrono::milliseconds kProbePause{100};
    static constexpr std::uint8_t kInitialRecordId = 24;

    // `events` hears what happens, `probe` keeps the probe's period, `line` carries out the
    // frames and speed changes.
    CMainFrameState(IUpdateEvents& events, IProbeSchedule& probe, ILineActions& line);

    CMainFrameState(const CMainFrameState&) = delete;
    CMainFrameState& operator=(const CMainFrameState&) = delete;

    // The end of the frame's construction: the port number from the stored PortOfMonitor text.
    void Initialise(std::string_view monitorPortSetting);

    // The frame's active view; none while there is no view.
    void SetActiveView(IActiveView* view) { activeView_ = view; }
    // What the last board-code reply held after the code.
    const std::string& BoardReplyRest() const { return boardReplyRest_; }
    // The last board code reported, before normalisation.
    const std::string& ReportedBoardCode() const { return reportedCode_; }
    // The last board-code reply whole, as received (for a record that keeps what was said).
    const std::string& BoardReply() const { return boardReply_; }
    IUpdateEvents& Events() const { return events_; }
    IProbeSchedule& Probe() const { return probe_; }
    ILineActions& Line() const { return line_; }

    // Encodes the text command with the current record id and asks for it to be sent after the
    // pause. False when not connected or the text describes no frame.
    bool SendCommand(std::string_view text, std::chrono::milliseconds pause);
    // The same for a frame built from bytes (the block commands).
    bool SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause);

    // A whole reply the port's owner took from the line: the reply table says what it means,
    // and the engine acts on it.
    void OnReply(const ReplyMessage& reply);

    // Probe timer tick (whatever the id).
    void OnTimer(int timerId);

    // Connection. The port's owner opens and closes the port and tells the engine.
    bool IsConnected() const { return connected_; }
    // The port numbered PortNumber() is open.
    void OnConnected();
    // Break connection: the port was closed on the operator's word (nothing while not connected).
    void OnBreakConnection();
    // The device of port `portNumber` went away: the connection ends as Break connection ends it
    // (enable rules; the probe as it was), reported as ConnectionLost.
    void OnDeviceLost(std::int32_t portNumber);
    bool OnUpdateLink() const { return !IsConnected(); }
    bool OnUpdateBreakConnection() const { return IsConnected(); }
    bool OnUpdateSetup() const { return !IsConnected(); }

    std::int32_t PortNumber() const { return portNumber_; }
    void SetPortNumber(std::int32_t number) { portNumber_ = number; }
    std::uint8_t RecordId() const { return recordId_; }
    void SetRecordId(std::uint8_t id) { recordId_ = id; }

    // The completion gate: after the last block of a two-part update, only the completion
    // reply ends it.
    bool IsWaitingForCompletion() const { return waitingForCompletion_ == 1; }
    void SetWaitingForCompletion(bool waiting) { waitingForCompletion_ = waiting ? 1 : 0; }

    // Reports a failed device call (DeviceCallFailed); nothing for an empty text.
    void ReportCommFailure(const std::string& text);

private:
    // What the replies start (ReplyTable.h says which reply means what).
    void StopProbeTimer();
    void OnBoardCodeReply(std::span<const std::uint8_t> message);
    void OnBlockAck(std::span<const std::uint8_t> message);
    void OnCompletionReply();
    void ShowCompletionBox();

    IUpdateEvents& events_;
    IProbeSchedule& probe_;
    ILineActions& line_;
    IActiveView* activeView_ = nullptr;
    std::string boardReplyRest_;
    std::string reportedCode_;
    std::string boardReply_;

    // The shared fields, in the order the frame has always declared them.
    bool connected_ = false;
    std::uint8_t recordId_ = kInitialRecordId;
    std::int32_t portNumber_ = 1;
    std::int32_t waitingForCompletion_ = 0;
};

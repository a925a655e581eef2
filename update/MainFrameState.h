#pragma once
// The state the whole conversation with the receiver shares, and the main frame's operations on
// it: sending commands, feeding received bytes to the reply decoder and acting on the replies,
// the probe timer tick, and connecting and disconnecting the serial port.
//
// It reports what happens as update events (UpdateEvents.h) and knows nothing of lines, boxes or
// captions. Toolkit-free and single-threaded: an update session runs it on the session's thread
// (its loop delivers the "bytes received" notifications, the probe ticks and the front end's
// commands); engine tests drive it directly and record its events.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CommandFrame.h"
#include "protocol/ReplyDecoder.h"
#include "serial/PortReport.h"
#include "update/ReplyTable.h"
#include "update/SerialLink.h"
#include "update/UpdateEvents.h"

class ISerialOwner;

// Sends a frame once its pause has passed, without holding the engine's thread meanwhile. The
// session implements it: while a frame waits, it feeds no received bytes and runs no probe
// tick, so the bytes on the wire come in the same order as if the thread had slept.
class IFrameScheduler {
public:
    virtual ~IFrameScheduler() = default;
    virtual void SendAfter(std::chrono::milliseconds pause, const CommandFrame& frame) = 0;
    virtual bool FrameWaiting() const = 0;
    // The conversation waits (a frame waits out its pause, or a box is open, as a modal box
    // held the thread): the engine takes no further reply, and every frame, even one without
    // a pause, goes through SendAfter.
    virtual bool Holding() const = 0;
};

// What the replies start on the frame's active view (the update view's transfer): the transfer
// for a board code, the next block for an acknowledgement.
class IActiveView {
public:
    virtual ~IActiveView() = default;
    // The receiver reported `boardCode` (`normalised`: the normalisation table rewrote it).
    virtual void StartTransfer(const std::string& boardCode, bool normalised) = 0;
    virtual void SendNextBlock() = 0;
};

class CMainFrameState final : public IReplyHandlers {
public:
    static constexpr int kProbeTimerId = 2;
    static constexpr std::chrono::milliseconds kProbeTimerPeriod{300};
    static constexpr std::chrono::milliseconds kProbePause{100};
    static constexpr std::uint8_t kInitialRecordId = 24;

    // The line settings every connection opens with.
    static constexpr std::uint32_t kConnectBaudRate = 9600;
    static constexpr char kConnectParity = 'N';
    static constexpr int kConnectDataBits = 8;
    static constexpr int kConnectStopBits = 1;
    static constexpr int kConnectWriteBufferSize = 512;

    // How SendCommand waits out a pause when no scheduler is set; tests record the pauses.
    using PauseFunction = void (*)(std::chrono::milliseconds);

    // `events` hears what happens, `probe` keeps the probe's period, `owner` receives the serial
    // port's notifications (the session).
    CMainFrameState(IUpdateEvents& events, IProbeSchedule& probe, ISerialOwner& owner,
                    SerialLinkFactory makeSerialPort);
    ~CMainFrameState() override;  // DisconnectPort first

    CMainFrameState(const CMainFrameState&) = delete;
    CMainFrameState& operator=(const CMainFrameState&) = delete;

    // The end of the frame's construction: the port number from the stored PortOfMonitor text,
    // then (when asked) the probe of COM1..COM255.
    void Initialise(std::string_view monitorPortSetting, bool probePorts = true);

    // The frame's active view; none while there is no view.
    void SetActiveView(IActiveView* view) { activeView_ = view; }
    IUpdateEvents& Events() const { return events_; }
    IProbeSchedule& Probe() const { return probe_; }
    void SetPauseFunction(PauseFunction pause) { pause_ = pause; }
    void SetFrameScheduler(IFrameScheduler* scheduler) { scheduler_ = scheduler; }
    // The ports ProbePorts looks at (the fixed table until set).
    void SetPortMap(CPortMap ports) { portMap_ = std::move(ports); }
    // Whether later connections drop replies that came before a frame was written whole.
    void SetDropEarlyReplies(bool drop) { dropEarlyReplies_ = drop; }

    // Encodes the text command with the current record id and hands the frame to the serial
    // port after the pause. False, with no pause, when there is no serial port or the text
    // describes no frame.
    bool SendCommand(std::string_view text, std::chrono::milliseconds pause);
    // The same for a frame built from bytes (the block commands).
    bool SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause);
    // Hands a frame whose pause is over to the serial port, if there still is one.
    void WriteFrame(const CommandFrame& frame);

    // "Bytes received" from the serial port numbered portNumber: feeds them to the decoder
    // straight from the link's receive buffer. Feeding stops while the scheduler holds the
    // conversation (the rest stays unread in the link); FeedPendingBytes goes on once it lets
    // go.
    void OnCommReceived(std::uint32_t byteCount, std::int32_t portNumber);
    void FeedPendingBytes();
    bool HasPendingBytes() const;
    // The payload length of a reply frame of 55 or more bytes that came since the last reply
    // message (it continues into a longer message, or is too long to be taken); 0 when none.
    std::size_t UnfinishedReplyBytes() const { return replyDecoder_.LongFrameSeen(); }
    // Drops what the serial port received and has not been fed; the decoder starts afresh. Returns
    // how many bytes were dropped. For a session that only listens whether anything still answers,
    // and must not act on it.
    std::uint32_t DiscardReceived();

    // Probe timer tick (whatever the id).
    void OnTimer(int timerId);

    // Connection.
    void ProbePorts();
    void ConnectPort();
    void DisconnectPort();
    bool IsConnected() const { return serialPort_ != nullptr; }
    void OnLink();
    void OnBreakConnection();
    // The reader found the device of port `portNumber` gone: the connection ends as Break
    // connection ends it (enable rules; the probe as it was), reported as ConnectionLost.
    void OnDeviceLost(std::int32_t portNumber);
    bool OnUpdateLink() const { return !IsConnected(); }
    bool OnUpdateBreakConnection() const { return IsConnected(); }
    bool OnUpdateSetup() const { return !IsConnected(); }
    // What the last ConnectPort found when it opened the device.
    const SerialOpenResult& LastOpen() const { return lastOpen_; }

    // The serial port, for the view's speed changes; nullptr while not connected.
    ISerialLink* SerialPort() const { return serialPort_.get(); }
    const std::vector<std::string>& PortNames() const { return portNames_; }
    // The ports the probe found that exist but cannot be opened, with the reason.
    const std::vector<PortReport>& UnavailablePorts() const { return unavailablePorts_; }
    std::int32_t PortNumber() const { return portNumber_; }
    void SetPortNumber(std::int32_t number) { portNumber_ = number; }
    std::uint8_t RecordId() const { return recordId_; }
    void SetRecordId(std::uint8_t id) { recordId_ = id; }

    // The reply handlers (ReplyTable.h says which reply calls which).
    bool IsWaitingForCompletion() const override { return waitingForCompletion_ == 1; }
    void SetWaitingForCompletion(bool waiting) override { waitingForCompletion_ = waiting ? 1 : 0; }
    void StopProbeTimer() override;
    void OnBoardCodeReply(std::span<const std::uint8_t> message) override;
    void OnBlockAck(std::span<const std::uint8_t> message) override;
    void OnCompletionReply() override;
    void ShowCompletionBox() override;

    // Reports a failed device call (DeviceCallFailed); nothing for an empty text.
    void ReportCommFailure(const std::string& text);

private:
    IUpdateEvents& events_;
    IProbeSchedule& probe_;
    ISerialOwner& owner_;
    SerialLinkFactory makeSerialPort_;
    IActiveView* activeView_ = nullptr;
    PauseFunction pause_;
    IFrameScheduler* scheduler_ = nullptr;
    CPortMap portMap_;
    bool dropEarlyReplies_ = false;

    // The shared fields, in the order the frame has always declared them.
    CReplyDecoder replyDecoder_;
    std::unique_ptr<ISerialLink> serialPort_;
    std::vector<std::string> portNames_;
    std::uint8_t recordId_ = kInitialRecordId;
    std::int32_t portNumber_ = 1;
    std::int32_t waitingForCompletion_ = 0;

    SerialOpenResult lastOpen_;
    std::vector<PortReport> unavailablePorts_;
};

#pragma once
// The state the whole conversation with the receiver shares, and the main frame's operations on
// it: sending commands, feeding received bytes to the reply decoder and dispatching the replies,
// the probe timer tick, and connecting and disconnecting the serial port.
//
// Toolkit-free: the Qt main frame owns one and forwards its events to it (timer ticks, the
// "bytes received" notification, the connection commands); tests and the headless front end do
// the same without a window. Every operation runs on the user-interface thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ReplyDecoder.h"
#include "protocol/ReplyTarget.h"
#include "update/SerialLink.h"

class IScreen;
class ISerialOwner;
class CUpdateViewState;

class CMainFrameState final : public IReplyTarget {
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
    static constexpr std::uint32_t kConnectEventMask = 0x0009;  // received characters, CTS
    static constexpr int kConnectWriteBufferSize = 512;

    // How SendCommand waits out a pause; tests replace it to record the pauses.
    using PauseFunction = void (*)(std::chrono::milliseconds);

    // `owner` receives the serial port's notifications (the window, or the headless loop).
    CMainFrameState(IScreen& screen, ISerialOwner& owner,
                    SerialLinkFactory makeSerialPort = RealSerialLinkFactory());
    ~CMainFrameState() override;  // DisconnectPort first

    CMainFrameState(const CMainFrameState&) = delete;
    CMainFrameState& operator=(const CMainFrameState&) = delete;

    // The end of the frame's construction: the port number from the stored PortOfMonitor text,
    // then the probe of COM1..COM255.
    void Initialise(std::string_view monitorPortSetting);

    // The frame's active view; none while the window has no view.
    void SetActiveView(CUpdateViewState* view) { activeView_ = view; }
    CUpdateViewState* ActiveView() const { return activeView_; }
    IScreen& Screen() const { return screen_; }
    void SetPauseFunction(PauseFunction pause) { pause_ = pause; }

    // Encodes the text command with the current record id and hands the frame to the serial
    // port after the pause. False, with no pause, when there is no serial port or the text
    // describes no frame.
    bool SendCommand(std::string_view text, std::chrono::milliseconds pause);

    // "Bytes received" from the serial port numbered portNumber. Safe to re-enter from a modal
    // box shown by a reply handler: bytes reach the decoder in arrival order all the same.
    void OnCommReceived(std::uint32_t byteCount, std::int32_t portNumber);

    // Probe timer tick (whatever the id).
    void OnTimer(int timerId);

    // Connection.
    void ProbePorts();
    void ConnectPort();
    void DisconnectPort();
    bool IsConnected() const { return serialPort != nullptr; }
    void OnLink();
    void OnBreakConnection();
    bool OnUpdateLink() const { return !IsConnected(); }
    bool OnUpdateBreakConnection() const { return IsConnected(); }
    bool OnUpdateSetup() const { return !IsConnected(); }

    // Reply handlers called by the decoder's dispatch.
    void StopProbeTimer() override;
    void OnBoardCodeReply(const std::uint8_t* message, std::size_t length) override;
    void OnBlockAck(const std::uint8_t* message, std::size_t length) override;
    bool IsWaitingForCompletion() const override { return waitingForCompletion == 1; }
    void SetWaitingForCompletion(bool waiting) override { waitingForCompletion = waiting ? 1 : 0; }
    void OnCompletionReply() override;
    void ShowCompletionBox() override;

    // Set by OnBoardCodeReply when the reported code was rewritten by the normalisation table.
    bool CodeNormalised() const { return codeNormalised_; }

    // The shared fields, in the order the frame has always declared them.
    CReplyDecoder replyDecoder;
    std::unique_ptr<ISerialLink> serialPort;
    std::vector<std::string> portNames;
    std::uint8_t recordId = kInitialRecordId;
    std::int32_t portNumber = 1;
    std::int32_t waitingForCompletion = 0;

private:
    void FeedPendingBytes();

    IScreen& screen_;
    ISerialOwner& owner_;
    SerialLinkFactory makeSerialPort_;
    CUpdateViewState* activeView_ = nullptr;
    PauseFunction pause_;
    bool codeNormalised_ = false;

    // Received bytes not yet fed to the decoder. An outer OnCommReceived and one nested in a
    // modal box share it; each byte leaves its front before it is fed.
    std::vector<std::uint8_t> pendingBytes_;
    std::size_t pendingHead_ = 0;
};

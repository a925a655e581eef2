#pragma once
// The conversation with one receiver's boot loader, without I/O: the Update command, probing,
// identification of the board, the block transfer and the completion gate.
//
// It takes what happens (whole replies from the reply decoder, the probe's ticks, the answer to
// a speed change it asked for, the news of the connection and the operator's commands) and gives
// back what to do (frames to send after a pause, a speed to set, the probe to start or stop:
// IEngineActions) and what happened (update events: UpdateEvents.h). It never waits and never
// calls into a port; it knows nothing of lines, boxes or captions.
//
// Single-threaded: an update session runs it on the session's thread; engine tests and the bench
// drive it directly and record what it asks.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CommandFrame.h"
#include "protocol/ReplyDecoder.h"
#include "update/engine/BlockTransfer.h"
#include "update/engine/CompletionGate.h"
#include "update/engine/EngineActions.h"
#include "update/engine/Identification.h"
#include "update/engine/ImageSupply.h"
#include "update/engine/Probing.h"
#include "update/engine/UpdateEvents.h"

class CUpdateEngine final {
public:
    static constexpr std::uint8_t kInitialRecordId = 24;
    static constexpr std::uint32_t kFastBaudRate = 115200;
    static constexpr std::uint32_t kProbeBaudRate = 9600;

    // `events` hears what happens, `actions` carries out what the engine asks, `images` supplies
    // what the transfers send. All three outlive the engine.
    CUpdateEngine(IUpdateEvents& events, IEngineActions& actions, const IImageSupply& images);

    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // Boards (normalised codes) an update may go on with; any other board in the catalogue is
    // refused (BoardUnexpected) before the speed changes or a block goes out. Empty: any.
    void SetExpectedBoards(std::vector<std::string> codes) { expectedBoards_ = std::move(codes); }
    // Stop after the identification (Identified, then IdentifyEnded): no speed change, no
    // block. The receiver hears nothing but the probes.
    void SetIdentifyOnly(bool identifyOnly) { identifyOnly_ = identifyOnly; }

    // ---- Commands ----
    // Update: the line goes back to the probe's speed and the probe starts. Only while connected.
    void Update();
    // Encodes the text command with the current record id and asks for it to be sent after the
    // pause. False when not connected or the text describes no frame.
    bool SendCommand(std::string_view text, std::chrono::milliseconds pause);

    // ---- What happened ----
    // A whole reply the owner took from the line: the reply table says what it means.
    void OnReply(const ReplyMessage& reply);
    // The probe's period has come round: the probe goes out.
    void OnProbeTick();
    // The answer to the speed change the engine asked for: the failure text, empty when it
    // worked. The owner gives it before anything else.
    void OnSpeedChanged(const std::string& failure);
    // The port numbered PortNumber() is open; `line` says what it can do.
    void OnConnected(LineFacts line = {});
    // The port was closed on the operator's word (nothing while not connected).
    void OnBreakConnection();
    // The device of port `portNumber` went away: the connection ends, reported as
    // ConnectionLost; the probe is left as it was.
    void OnDeviceLost(std::int32_t portNumber);
    // Reports a failed device call (DeviceCallFailed); nothing for an empty text.
    void ReportCommFailure(const std::string& text);

    // ---- State ----
    bool IsConnected() const { return connected_; }
    std::int32_t PortNumber() const { return portNumber_; }
    void SetPortNumber(std::int32_t number) { portNumber_ = number; }
    std::uint8_t RecordId() const { return recordId_; }
    bool IsWaitingForCompletion() const { return gate_.Waiting(); }
    // The last board-code reply whole, as received (for a record that keeps what was said).
    const std::string& BoardReply() const { return reply_.whole; }
    const std::string& BoardCode() const { return boardCode_; }
    const std::string& ModelLabel() const { return modelLabel_; }
    bool DualMode() const { return transfer_.DualMode(); }

private:
    enum class AwaitedSpeed { None, Probe, Fast };

    void BeginProbing();
    void OnBoardCodeReply(std::span<const std::uint8_t> message);
    void StartTransfer();
    // The plan's images and label in place: the transfer begins, or (identifying only) the
    // answer is given.
    void TakePlan(const TransferPlan& plan);
    void BeginTransfer();
    void OnBlockAck();
    void OnCompletionReply();
    void Carry(const BlockStep& step);
    bool SendFrame(const CommandFrame& frame, std::chrono::milliseconds pause);
    UpdateIdentity Identity() const;
    void Report(const UpdateEvent& event) { events_.OnUpdateEvent(event); }

    IUpdateEvents& events_;
    IEngineActions& actions_;
    const IImageSupply& images_;
    std::vector<std::string> expectedBoards_;
    bool identifyOnly_ = false;

    bool connected_ = false;
    LineFacts line_;
    std::uint8_t recordId_ = kInitialRecordId;
    std::int32_t portNumber_ = 1;
    AwaitedSpeed awaitedSpeed_ = AwaitedSpeed::None;

    CProbing probing_;
    CCompletionGate gate_;
    CBlockTransfer transfer_;

    // The last identification.
    BoardCodeReply reply_;
    std::string boardCode_;
    std::string modelLabel_;
    char imageLetter_ = 0;
    std::uint32_t baudRate_ = kProbeBaudRate;
    TransferPlan plan_;  // waits for the fast speed's answer
};

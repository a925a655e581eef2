/*
 * Plays the receiver's part to a real update engine and records the block frames it sends. One
 * object serves as both the engine's event listener and its actions, so it notes frames, speed
 * requests and the end of the transfer as the engine calls it. The loop answers each block with an
 * acknowledgement until that object reports the end.
 */
#include "EngineBlockFrames.h"

#include <memory>
#include <utility>
#include <vector>

#include "update/transcript/Screen.h"
#include "update/transcript/Transcript.h"
#include "update/engine/UpdateEngine.h"
#include "update/images/ImageSource.h"

namespace {

// Nothing is shown but the box's text, the reason when the engine refuses the board.
class CBoxText final : public IScreen {
public:
    void AppendLine(const std::string&) override { ++lines_; }
    void DeleteLine(int) override { --lines_; }
    int LineCount() const override { return lines_; }
    void SetCurrentLine(int) override {}
    void SetProgressRange(std::uint32_t) override {}
    void SetProgressPosition(std::uint32_t) override {}
    void ShowMessageBox(const std::string& text, const std::string&, BoxIcon) override {
        box = text;
    }
    void SetCaption(const std::string&) override {}

    std::string box;

private:
    int lines_ = 0;
};

// The frames the engine asks for, its speed and the end of the transfer are kept; the rest is
// rendered on a blank screen.
class CTransferEnd final : public IUpdateEvents, public IEngineActions {
public:
    explicit CTransferEnd(std::vector<std::vector<std::uint8_t>>& frames) : frames_(frames) {}
    void OnUpdateEvent(const UpdateEvent& event) override {
        if (const auto* identified = std::get_if<engine::Identified>(&event)) {
            baudRate = identified->identity.baudRate;
        } else if (std::holds_alternative<engine::AwaitingCompletion>(event) ||
                   OutcomeOf(event).has_value()) {
            // Waiting for the completion reply already counts as the end, so the loop below never
            // has to supply that reply.
            ended = true;
        }
        transcript_.OnUpdateEvent(event);
    }
    void StartProbing(std::chrono::milliseconds) override {}
    void StopProbing() override {}
    void SendFrame(std::chrono::milliseconds, const CommandFrame& frame) override {
        // Only the first frame.length bytes are kept, copied into a vector of their own.
        frames_.emplace_back(frame.bytes.data(), frame.bytes.data() + frame.length);
    }
    void SetSpeed(std::uint32_t) override { speedAsked = true; }

    bool speedAsked = false;
    bool ended = false;
    std::uint32_t baudRate = 9600;
    CBoxText screen;

private:
    std::vector<std::vector<std::uint8_t>>& frames_;
    // Must stay declared after screen, which it is constructed with.
    CTranscript transcript_{screen};
};

}  // namespace

EngineTransfer EngineBlockFrames(std::span<const std::uint8_t> message) {
    EngineTransfer transfer;
    CTransferEnd end(transfer.blocks);
    CUpdateEngine engine(end, end, BuiltInImages());
    engine.SetPortNumber(1);
    engine.OnConnected();
    engine.OnReply({'S', 'S', message});
    // A speed request is answered at once as if a port had switched, since there is none here; the
    // exchange also clears the flag.
    if (std::exchange(end.speedAsked, false)) {
        engine.OnSpeedChanged({});
    }
    // Each acknowledgement makes the engine send the next block, until the transfer ends.
    static constexpr std::uint8_t kNoMessage[1] = {};
    while (!end.ended) {
        // An acknowledgement that brings neither a new block nor the end would be repeated for
        // ever, so the block count is compared across the call.
        const std::size_t before = transfer.blocks.size();
        engine.OnReply({'S', 'X', std::span<const std::uint8_t>(kNoMessage, 0)});
        if (transfer.blocks.size() == before && !end.ended) {
            transfer.error = "the engine stopped sending without ending the transfer";
            break;
        }
    }
    transfer.dualMode = engine.DualMode();
    transfer.baudRate = end.baudRate;
    // An error set in the loop is kept; otherwise the last message box text, if there was one,
    // becomes the reason.
    if (transfer.blocks.empty() && transfer.error.empty()) {
        transfer.error = end.screen.box.empty() ? "the engine sent no block" : end.screen.box;
    }
    return transfer;
}

#include "EngineBlockFrames.h"

#include <memory>

#include "serial/SerialOwner.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"
#include "update/SerialLink.h"
#include "update/Transcript.h"
#include "update/UpdateViewState.h"
#include "update/images/ImageSource.h"

namespace {

// A link that keeps what the engine writes and answers every call as a working port would.
class CKeepingLink final : public ISerialLink {
public:
    explicit CKeepingLink(std::vector<std::vector<std::uint8_t>>& frames) : frames_(frames) {}
    SerialOpenResult Open(ISerialOwner*, std::int32_t, std::uint32_t, char, int, int,
                          int) override {
        SerialOpenResult result;
        result.opened = true;
        return result;
    }
    int StartWorkers() override { return 1; }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        frames_.emplace_back(bytes, bytes + length);
    }
    std::span<const std::uint8_t> Received() const override { return {}; }
    void Consume(std::size_t) override {}
    std::string SetBaudRate(std::uint32_t) override { return {}; }
    bool WaitUntilWritten(std::chrono::milliseconds) override { return true; }

private:
    std::vector<std::vector<std::uint8_t>>& frames_;
};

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

// The speed and the end of the transfer are kept; the rest is rendered on a blank screen.
class CTransferEnd final : public IUpdateEvents, public IProbeSchedule, public ISerialOwner {
public:
    void OnUpdateEvent(const UpdateEvent& event) override {
        if (const auto* identified = std::get_if<engine::Identified>(&event)) {
            baudRate = identified->identity.baudRate;
        } else if (std::holds_alternative<engine::AwaitingCompletion>(event) ||
                   OutcomeOf(event).has_value()) {
            ended = true;
        }
        transcript_.OnUpdateEvent(event);
    }
    void StartProbing(std::chrono::milliseconds) override {}
    void StopProbing() override {}
    void PostCommReceived(std::uint32_t, std::int32_t) override {}
    void PostDeviceLost(std::int32_t) override {}

    bool ended = false;
    std::uint32_t baudRate = 9600;
    CBoxText screen;

private:
    CTranscript transcript_{screen};
};

}  // namespace

EngineTransfer EngineBlockFrames(const std::string& boardCode, bool normalised) {
    EngineTransfer transfer;
    CTransferEnd end;
    CMainFrameState frame(end, end, end,
                          [&transfer] { return std::make_unique<CKeepingLink>(transfer.blocks); });
    CUpdateViewState view(frame, CImageSource::Instance());
    frame.SetActiveView(&view);
    frame.SetPauseFunction([](std::chrono::milliseconds) {});
    frame.SetPortNumber(1);
    frame.ConnectPort();
    view.StartTransfer(boardCode, normalised);
    // Each acknowledgement makes the engine send the next block, until the transfer ends.
    while (!end.ended) {
        const std::size_t before = transfer.blocks.size();
        view.SendNextBlock();
        if (transfer.blocks.size() == before && !end.ended) {
            transfer.error = "the engine stopped sending without ending the transfer";
            break;
        }
    }
    transfer.dualMode = view.DualMode();
    transfer.baudRate = end.baudRate;
    if (transfer.blocks.empty() && transfer.error.empty()) {
        transfer.error = end.screen.box.empty() ? "the engine sent no block" : end.screen.box;
    }
    return transfer;
}

#include "EngineBlockFrames.h"

#include <memory>

#include "serial/SerialOwner.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"
#include "update/SerialLink.h"
#include "update/UpdateViewState.h"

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

// Nothing is shown; only how the transfer ends is kept.
class CBlankScreen final : public IScreen, public ISerialOwner {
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
    void StartTimer(int, std::chrono::milliseconds) override {}
    void StopTimer(int) override {}
    void OnUpdateIdentified(const UpdateIdentity& identity) override {
        baudRate = identity.baudRate;
    }
    void OnAwaitingCompletion() override { ended = true; }
    void OnUpdateEnded(UpdateOutcome) override { ended = true; }
    void PostCommReceived(std::uint32_t, std::int32_t) override {}
    void PostDeviceLost(std::int32_t) override {}

    bool ended = false;
    std::string box;
    std::uint32_t baudRate = 9600;

private:
    int lines_ = 0;
};

}  // namespace

EngineTransfer EngineBlockFrames(const std::string& boardCode, bool normalised) {
    EngineTransfer transfer;
    CBlankScreen screen;
    CMainFrameState frame(screen, screen,
                          [&transfer] { return std::make_unique<CKeepingLink>(transfer.blocks); });
    CUpdateViewState view(frame, screen);
    frame.SetActiveView(&view);
    frame.SetPauseFunction([](std::chrono::milliseconds) {});
    frame.SetPortNumber(1);
    frame.ConnectPort();
    view.StartTransfer(boardCode, normalised);
    // Each acknowledgement makes the engine send the next block, until the transfer ends.
    while (!screen.ended) {
        const std::size_t before = transfer.blocks.size();
        view.SendNextBlock();
        if (transfer.blocks.size() == before && !screen.ended) {
            transfer.error = "the engine stopped sending without ending the transfer";
            break;
        }
    }
    transfer.dualMode = view.DualMode();
    transfer.baudRate = screen.baudRate;
    if (transfer.blocks.empty() && transfer.error.empty()) {
        transfer.error = screen.box.empty() ? "the engine sent no block" : screen.box;
    }
    return transfer;
}

#pragma once
// The update view's side of an update: the Update command, the probing prompts, board
// identification, and the block-by-block transfer with its list lines and progress.
//
// Toolkit-free: the Qt update view owns one and forwards the Update command to it. Every
// operation runs on the user-interface thread.

#include <cstdint>
#include <string>

class CMainFrameState;
class IScreen;

class CUpdateViewState {
public:
    static constexpr std::uint32_t kBlockDataSize = 128;
    static constexpr std::uint32_t kRecordSize = 129;
    static constexpr std::uint8_t kPxa271RecordId = 21;
    static constexpr std::uint8_t kFpgaRecordId = 20;
    static constexpr std::uint8_t kDualPadValue = 0xFF;  // erased flash
    static constexpr std::uint32_t kFastBaudRate = 115200;
    static constexpr std::uint32_t kProbeBaudRate = 9600;

    CUpdateViewState(CMainFrameState& frame, IScreen& screen);

    // Command 32818 and its enable rule.
    void OnFirmwareUpdate();
    bool OnUpdateFirmwareUpdate() const;

    void BeginProbing();
    void StartTransfer();
    void BeginTransfer();
    void SendNextBlock();
    // Fills `buffer` (128 bytes) with the next block; returns the number of data bytes placed
    // (0: no block left). Also sets the main frame's record id.
    std::uint32_t ReadBlock(CMainFrameState& frame, std::uint8_t* buffer);
    void ShowCompletion();

    // The transfer state, in the view's order.
    const std::uint8_t* image = nullptr;
    std::uint32_t imageLength = 0;
    const std::uint8_t* fpgaImage = nullptr;
    std::uint32_t dualTotal = 0;
    bool dualMode = false;
    bool secondPart = false;
    std::uint32_t dualSent = 0;
    std::string boardCode;
    std::string modelLabel;
    std::uint32_t blockAddress = 0;
    std::uint8_t lastRecordId = 0;
    std::uint32_t readPos = 0;

private:
    // Copies up to a block of image bytes from readPos into buffer, fills the rest with the
    // erased-flash value, and returns how many image bytes it copied.
    std::uint32_t CopyBlock(std::uint8_t* buffer) const;
    void AppendLine(const std::string& text);
    void SelectLastLine();

    CMainFrameState& frame_;
    IScreen& screen_;
    std::uint8_t block_[kBlockDataSize] = {};
};

#pragma once
// The update view's side of an update: the Update command, the probing, board identification
// through the catalogue, the speed decision, and the block-by-block transfer, reported as
// update events through the frame's (UpdateEvents.h).
//
// Toolkit-free and single-threaded: it runs on the thread that runs its CMainFrameState (an
// update session's thread, or a test's).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "update/MainFrameState.h"
#include "update/UpdateEvents.h"

class CImageSource;

class CUpdateViewState final : public IActiveView {
public:
    static constexpr std::uint32_t kBlockDataSize = 128;
    static constexpr std::uint32_t kRecordSize = 129;
    static constexpr std::uint8_t kPxa271RecordId = 21;
    static constexpr std::uint8_t kFpgaRecordId = 20;
    static constexpr std::uint8_t kDualPadValue = 0xFF;  // erased flash
    static constexpr std::uint32_t kFastBaudRate = 115200;
    static constexpr std::uint32_t kProbeBaudRate = 9600;

    // `images` supplies what the transfers send.
    CUpdateViewState(CMainFrameState& frame, const CImageSource& images);

    // Boards (normalised codes) an update may go on with; any other board in the catalogue is
    // refused (BoardUnexpected) before the speed changes or a block goes out. Empty: any.
    void SetExpectedBoards(std::vector<std::string> codes) { expectedBoards_ = std::move(codes); }
    // Stop after the identification (Identified, then IdentifyEnded): no speed change, no
    // block. The receiver hears nothing but the probes.
    void SetIdentifyOnly(bool identifyOnly) { identifyOnly_ = identifyOnly; }

    // Command 32818 and its enable rule.
    void OnFirmwareUpdate();
    bool OnUpdateFirmwareUpdate() const;

    void BeginProbing();
    void StartTransfer(const std::string& boardCode, bool normalised) override;
    void BeginTransfer();
    void SendNextBlock() override;
    // Fills `buffer` (128 bytes) with the next block; returns the number of data bytes placed
    // (0: no block left). Sets the main frame's record id when a new record group begins.
    std::uint32_t ReadBlock(std::uint8_t* buffer);

    const std::string& BoardCode() const { return boardCode_; }
    const std::string& ModelLabel() const { return modelLabel_; }
    bool DualMode() const { return dualMode_; }

private:
    friend class CUpdateViewStateTestPeer;

    // Copies up to a block of image bytes from readPos into buffer, fills the rest with the
    // erased-flash value, and returns how many image bytes it copied.
    std::uint32_t CopyBlock(std::uint8_t* buffer) const;
    // Builds the block command for the header values and the block in block_ and sends it.
    void SendBlock(const std::uint32_t (&header)[5], std::chrono::milliseconds pause);
    // Sends the block ReadBlock placed (`count` image bytes) after an acknowledgement, and
    // reports it with the transfer's progress.
    void SendNextBlock(std::uint32_t previousHigh, std::uint32_t count, std::uint32_t progress);
    std::uint32_t CountBlocks() const;
    UpdateIdentity Identity() const;
    void Report(const UpdateEvent& event);

    CMainFrameState& frame_;
    const CImageSource& images_;
    std::vector<std::string> expectedBoards_;
    bool identifyOnly_ = false;

    // The transfer state, in the view's order.
    const std::uint8_t* image_ = nullptr;
    std::uint32_t imageLength_ = 0;
    const std::uint8_t* fpgaImage_ = nullptr;
    std::uint32_t dualTotal_ = 0;
    bool dualMode_ = false;
    bool secondPart_ = false;
    std::uint32_t dualSent_ = 0;
    std::string boardCode_;
    std::string modelLabel_;
    bool normalised_ = false;
    char imageLetter_ = 0;
    std::uint32_t baudRate_ = kProbeBaudRate;
    std::uint32_t blockAddress_ = 0;
    std::uint8_t lastRecordId_ = 0;
    std::uint32_t readPos_ = 0;

    std::uint32_t blocksSent_ = 0;
    std::uint8_t block_[kBlockDataSize] = {};
};

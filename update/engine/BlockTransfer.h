#pragma once
// The block transfer: the chosen image cut into 128-byte blocks, each sent as a block command
// whose header carries the block's address, with the record id of the record group it belongs
// to. A record image is a run of records (an id byte, then a block); the two-part update sends
// the "PXA271" part with record id 21, then the "FPGA" part with record id 20, each from address
// 0 and padded like erased flash.
//
// Pure: each step builds the next block command in Frame() and says what happened; the engine
// sends the frame and reports the event. The record id is the conversation's (every command
// carries it), so the transfer writes it where the engine keeps it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/CommandFrame.h"
#include "update/engine/UpdateEvents.h"

// What one step of the transfer did.
struct BlockStep {
    bool sendFrame = false;  // Frame() holds a block to send after `pause`
    std::chrono::milliseconds pause{0};
    bool awaitCompletion = false;  // the two-part update's last block was acknowledged
    std::optional<UpdateEvent> event;
};

class CBlockTransfer final {
public:
    static constexpr std::uint32_t kBlockDataSize = 128;
    static constexpr std::uint32_t kRecordSize = 129;
    static constexpr std::uint8_t kPxa271RecordId = 21;
    static constexpr std::uint8_t kFpgaRecordId = 20;
    static constexpr std::uint8_t kDualPadValue = 0xFF;  // erased flash

    // `recordId` is the conversation's record id, which a new record group changes.
    explicit CBlockTransfer(std::uint8_t& recordId) : recordId_(recordId) {}

    // The image the next transfer sends: a record image, or the two parts of the dual mode.
    void SetImage(std::span<const std::uint8_t> image);
    void SetDualImages(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);
    // A board code came: whatever comes next is not the dual mode until an image says so.
    void EndDualMode() { dualMode_ = false; }
    // Nothing is to be sent: an acknowledgement that comes anyway finds no image.
    void Forget() { image_ = nullptr; }

    // The first block (or, for an image without one, the completion).
    BlockStep BeginTransfer();
    // The acknowledgement of the last block came: the next block, or the end.
    BlockStep SendNextBlock();
    // Fills `buffer` (128 bytes) with the next block; returns the number of data bytes placed
    // (0: no block left). Sets the record id when a new record group begins.
    std::uint32_t ReadBlock(std::uint8_t* buffer);

    const CommandFrame& Frame() const { return frame_; }
    bool DualMode() const { return dualMode_; }
    // Block commands the transfer sends, and the image bytes they carry.
    std::uint32_t CountBlocks() const;
    std::uint32_t TotalBytes() const { return dualMode_ ? dualTotal_ : imageLength_; }

private:
    // Copies up to a block of image bytes from readPos into buffer, fills the rest with the
    // erased-flash value, and returns how many image bytes it copied.
    std::uint32_t CopyBlock(std::uint8_t* buffer) const;
    // Builds the block command for the header values and the block in block_.
    void BuildBlock(const std::uint32_t (&header)[5]);
    // The block ReadBlock placed (`count` image bytes) after an acknowledgement.
    BlockStep NextBlock(std::uint32_t previousHigh, std::uint32_t count, std::uint32_t progress);

    std::uint8_t& recordId_;

    // The transfer state: the image, its length, the address and the block count.
    const std::uint8_t* image_ = nullptr;
    std::uint32_t imageLength_ = 0;
    const std::uint8_t* fpgaImage_ = nullptr;
    std::uint32_t dualTotal_ = 0;
    bool dualMode_ = false;
    bool secondPart_ = false;
    std::uint32_t dualSent_ = 0;
    std::uint32_t blockAddress_ = 0;
    std::uint8_t lastRecordId_ = 0;
    std::uint32_t readPos_ = 0;

    std::uint32_t blocksSent_ = 0;
    std::uint8_t block_[kBlockDataSize] = {};
    CommandFrame frame_;
};

#include "update/engine/BlockTransfer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds kFirstBlockPause{20};
constexpr std::chrono::milliseconds kNextBlockPause{0};

constexpr std::uint8_t kBlockClassLetter = 'S';
constexpr std::uint8_t kBlockIdLetter = 'X';
constexpr std::size_t kBlockHeaderSize = 5;

}  // namespace

void CBlockTransfer::SetImage(std::span<const std::uint8_t> image) {
    image_ = image.data();
    imageLength_ = static_cast<std::uint32_t>(image.size());
}

void CBlockTransfer::SetDualImages(std::span<const std::uint8_t> first,
                                   std::span<const std::uint8_t> second) {
    fpgaImage_ = second.data();
    image_ = first.data();
    imageLength_ = static_cast<std::uint32_t>(first.size());
    dualTotal_ = static_cast<std::uint32_t>(second.size()) + imageLength_;
    dualMode_ = true;
    secondPart_ = false;
    dualSent_ = 0;
}

std::uint32_t CBlockTransfer::CountBlocks() const {
    const auto blocksOf = [](std::uint32_t bytes) {
        return (bytes + kBlockDataSize - 1) / kBlockDataSize;
    };
    if (dualMode_) {
        // The second part always sends at least the block that opens it.
        return blocksOf(imageLength_) +
               std::max<std::uint32_t>(1, blocksOf(dualTotal_ - imageLength_));
    }
    // A record is its id byte and up to a block of data; a last record without data sends none.
    return imageLength_ / kRecordSize + (imageLength_ % kRecordSize >= 2 ? 1 : 0);
}

BlockStep CBlockTransfer::BeginTransfer() {
    // Every transfer starts its first record group with that group's own record id, whatever
    // the previous transfer left in the conversation.
    lastRecordId_ = 0;
    readPos_ = 0;
    blocksSent_ = 0;
    const std::uint32_t count = ReadBlock(block_);
    if (count == 0) {
        return {.event = engine::Completed{engine::CompletedBy::EmptyImage, readPos_}};
    }
    blockAddress_ = count;
    BuildBlock({0, 0, 0, 0, 0});
    return {.sendFrame = true,
            .pause = kFirstBlockPause,
            .event = engine::BlockSent{++blocksSent_, 0, readPos_}};
}

BlockStep CBlockTransfer::SendNextBlock() {
    // An acknowledgement with no transfer behind it (none started yet) has nothing to go on.
    if (image_ == nullptr) {
        return {};
    }
    const std::uint32_t previousHigh = blockAddress_ >> 8;
    const std::uint32_t count = ReadBlock(block_);
    if (!dualMode_) {
        if (count == 0) {
            return {.event = engine::Completed{engine::CompletedBy::LastBlock, readPos_}};
        }
        return NextBlock(previousHigh, count, readPos_);
    }
    dualSent_ = std::min(dualSent_, dualTotal_);
    if (count == 0) {
        return {.awaitCompletion = true, .event = engine::AwaitingCompletion{dualSent_}};
    }
    return NextBlock(previousHigh, count, dualSent_);
}

BlockStep CBlockTransfer::NextBlock(std::uint32_t previousHigh, std::uint32_t count,
                                    std::uint32_t progress) {
    BuildBlock({0, 0, previousHigh, blockAddress_ >> 8, blockAddress_ % 256});
    BlockStep step{.sendFrame = true,
                   .pause = kNextBlockPause,
                   .event = engine::BlockSent{++blocksSent_, blockAddress_, progress}};
    blockAddress_ += count;
    return step;
}

void CBlockTransfer::BuildBlock(const std::uint32_t (&header)[5]) {
    // Each header value goes out as one byte, as a "B" field of the text command did.
    std::uint8_t payload[kBlockHeaderSize + kBlockDataSize];
    for (std::size_t i = 0; i < kBlockHeaderSize; ++i) {
        payload[i] = static_cast<std::uint8_t>(header[i]);
    }
    std::memcpy(payload + kBlockHeaderSize, block_, kBlockDataSize);
    BuildCommandFrame(kBlockClassLetter, kBlockIdLetter, recordId_, payload, frame_);
}

std::uint32_t CBlockTransfer::ReadBlock(std::uint8_t* buffer) {
    if (!dualMode_) {
        if (readPos_ < imageLength_) {
            const std::uint8_t recordIdByte = image_[readPos_++];
            if (recordIdByte != lastRecordId_) {
                recordId_ = recordIdByte;
                lastRecordId_ = recordIdByte;
                blockAddress_ = 0;
            }
        }
        // A short last record (no image of ours has one) is padded like erased flash rather
        // than with the previous block's bytes.
        const std::uint32_t count = CopyBlock(buffer);
        readPos_ += count;
        return count;
    }

    const bool secondPartOnEntry = secondPart_;
    if (!secondPart_) {
        if (readPos_ < imageLength_) {
            recordId_ = kPxa271RecordId;
        } else {
            recordId_ = kFpgaRecordId;
            secondPart_ = true;
            imageLength_ = dualTotal_ - imageLength_;
            image_ = fpgaImage_;
            readPos_ = 0;
            blockAddress_ = 0;
        }
    }
    if (secondPartOnEntry && readPos_ >= imageLength_) {
        return 0;
    }
    // The last block of each part is filled up like erased flash.
    CopyBlock(buffer);
    readPos_ += kBlockDataSize;
    dualSent_ += kBlockDataSize;
    return kBlockDataSize;
}

std::uint32_t CBlockTransfer::CopyBlock(std::uint8_t* buffer) const {
    const std::uint32_t count =
        std::min(kBlockDataSize, imageLength_ - std::min(readPos_, imageLength_));
    if (count > 0) {
        std::memcpy(buffer, image_ + readPos_, count);
    }
    std::memset(buffer + count, kDualPadValue, kBlockDataSize - count);
    return count;
}

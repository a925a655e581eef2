#include "update/UpdateViewState.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "protocol/CommandFrame.h"
#include "update/BoardCatalogue.h"
#include "update/MainFrameState.h"
#include "update/images/ImageSource.h"

namespace {

constexpr std::chrono::milliseconds kFirstBlockPause{20};
constexpr std::chrono::milliseconds kNextBlockPause{0};

constexpr char kPxa271TypeName[] = "PXA271";
constexpr char kFpgaTypeName[] = "FPGA";

constexpr std::uint8_t kBlockClassLetter = 'S';
constexpr std::uint8_t kBlockIdLetter = 'X';
constexpr std::size_t kBlockHeaderSize = 5;

}  // namespace

CUpdateViewState::CUpdateViewState(CMainFrameState& frame, const CImageSource& images)
    : frame_(frame), images_(images) {}

void CUpdateViewState::OnFirmwareUpdate() {
    if (OnUpdateFirmwareUpdate()) {
        BeginProbing();
    }
}

bool CUpdateViewState::OnUpdateFirmwareUpdate() const {
    return frame_.IsConnected();
}

void CUpdateViewState::BeginProbing() {
    engine::UpdateStarted started;
    if (frame_.IsConnected()) {
        started.speedChangeFailure = frame_.Line().SetSpeed(kProbeBaudRate);
    }
    frame_.Probe().StartProbing(CMainFrameState::kProbeTimerPeriod);
    Report(started);
}

void CUpdateViewState::StartTransfer(const std::string& boardCode, bool normalised) {
    boardCode_ = boardCode;
    dualMode_ = false;
    const CatalogueEntry* entry = FindCatalogueEntry(boardCode_);
    if (entry == nullptr && identifyOnly_) {
        // Identifying only: an unknown board is an answer too, with no image or speed for it.
        UpdateIdentity unknown;
        unknown.boardCode = boardCode_;
        unknown.normalised = normalised;
        unknown.reply = frame_.BoardReplyRest();
        unknown.reportedCode = frame_.ReportedBoardCode();
        Report(engine::Identified{unknown});
        Report(engine::IdentifyEnded{});
        return;
    }
    if (entry == nullptr) {
        Report(engine::BoardUnknown{boardCode_});
        return;
    }
    // A bench told which boards it takes refuses any other before anything changes on the line.
    if (!expectedBoards_.empty() && !BoardCodeAmong(boardCode_, expectedBoards_)) {
        Report(engine::BoardUnexpected{boardCode_});
        return;
    }

    // Both halves of a dual-mode update must be at hand before anything changes: a language
    // library that lacks one would otherwise start a transfer that can never finish.
    // Identifying only, where an update would end before its first block is part of the answer.
    std::optional<UpdateOutcome> wouldEnd;
    std::optional<std::span<const std::uint8_t>> fpga;
    std::optional<std::span<const std::uint8_t>> pxa271;
    if (entry->image == kDualModeImage) {
        fpga = images_.ResourceImage(kFpgaTypeName, kFpgaResourceId);
        pxa271 = images_.ResourceImage(kPxa271TypeName, kPxa271ResourceId);
        const bool fpgaMissing = !fpga || fpga->empty();
        if (fpgaMissing || !pxa271 || pxa271->empty()) {
            if (!identifyOnly_) {
                Report(engine::ResourceMissing{boardCode_,
                                               fpgaMissing ? kFpgaTypeName : kPxa271TypeName,
                                               fpgaMissing ? kFpgaResourceId : kPxa271ResourceId});
                return;
            }
            wouldEnd = UpdateOutcome::MissingResource;
            fpga = std::span<const std::uint8_t>();
            pxa271 = std::span<const std::uint8_t>();
        }
    }

    const bool switchSpeed = entry->speedRule == SpeedRule::Always ||
                             (entry->speedRule == SpeedRule::IfNormalised && normalised);
    std::uint32_t baudRate = kProbeBaudRate;
    // A port whose speed is fixed on its server stops here, before any block: blocks sent at
    // the wrong speed could only stall the receiver.
    const bool lineChanges = frame_.IsConnected() && !identifyOnly_;
    if (switchSpeed && frame_.IsConnected()) {
        if (const std::string refusal = frame_.Line().SpeedChangeRefusal(kFastBaudRate);
            !refusal.empty()) {
            if (!identifyOnly_) {
                Report(engine::SpeedFixed{boardCode_, refusal});
                return;
            }
            wouldEnd = wouldEnd.value_or(UpdateOutcome::SpeedFixed);
        }
    }
    if (switchSpeed) {
        baudRate = kFastBaudRate;
        if (lineChanges) {
            const std::string failure = frame_.Line().SetSpeed(kFastBaudRate);
            // Blocks at a speed the far end is known not to run at would only garble the
            // receiver's memory: such a line ends the update here, before any block.
            if (!failure.empty() && frame_.Line().SpeedFailureStopsTransfer()) {
                Report(engine::SpeedNotSet{boardCode_, failure});
                return;
            }
            frame_.ReportCommFailure(failure);
        }
    }

    if (entry->image == kDualModeImage) {
        fpgaImage_ = fpga->data();
        dualTotal_ = static_cast<std::uint32_t>(fpga->size());
        image_ = pxa271->data();
        imageLength_ = static_cast<std::uint32_t>(pxa271->size());
        dualTotal_ += imageLength_;
        dualMode_ = true;
        secondPart_ = false;
        dualSent_ = 0;
    } else {
        const EmbeddedImage& embedded = images_.Embedded(entry->image);
        image_ = embedded.bytes;
        imageLength_ = embedded.lengthWord;
    }
    if (entry->label != nullptr) {
        modelLabel_ = entry->label;
    }
    normalised_ = normalised;
    imageLetter_ = entry->image;
    baudRate_ = baudRate;
    if (identifyOnly_) {
        UpdateIdentity identity = Identity();
        identity.wouldEnd = wouldEnd;
        if (wouldEnd == UpdateOutcome::MissingResource) {
            // No image to count: nothing could be sent.
            identity.blocks = 0;
            identity.bytes = 0;
        }
        Report(engine::Identified{identity});
        // Nothing is to be sent: an acknowledgement that comes anyway finds no image.
        image_ = nullptr;
        Report(engine::IdentifyEnded{});
        return;
    }
    BeginTransfer();
}

UpdateIdentity CUpdateViewState::Identity() const {
    UpdateIdentity identity{boardCode_,
                            normalised_,
                            modelLabel_,
                            imageLetter_,
                            baudRate_,
                            CountBlocks(),
                            dualMode_ ? dualTotal_ : imageLength_};
    identity.reply = frame_.BoardReplyRest();
    identity.reportedCode = frame_.ReportedBoardCode();
    // The banner is the line's to know: the session adds it.
    return identity;
}

std::uint32_t CUpdateViewState::CountBlocks() const {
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

void CUpdateViewState::BeginTransfer() {
    Report(engine::Identified{Identity()});
    // Every transfer starts its first record group with that group's own record id, whatever
    // the previous transfer left in the frame.
    lastRecordId_ = 0;
    readPos_ = 0;
    blocksSent_ = 0;
    const std::uint32_t count = ReadBlock(block_);
    if (count == 0) {
        Report(engine::Completed{engine::CompletedBy::EmptyImage, readPos_});
        return;
    }
    blockAddress_ = count;
    const std::uint32_t header[5] = {0, 0, 0, 0, 0};
    SendBlock(header, kFirstBlockPause);
    Report(engine::BlockSent{++blocksSent_, 0, readPos_});
}

void CUpdateViewState::SendNextBlock() {
    // An acknowledgement with no transfer behind it (none started yet) has nothing to go on.
    if (image_ == nullptr) {
        return;
    }
    const std::uint32_t previousHigh = blockAddress_ >> 8;
    const std::uint32_t count = ReadBlock(block_);
    if (!dualMode_) {
        if (count == 0) {
            Report(engine::Completed{engine::CompletedBy::LastBlock, readPos_});
            return;
        }
        SendNextBlock(previousHigh, count, readPos_);
        return;
    }
    dualSent_ = std::min(dualSent_, dualTotal_);
    if (count == 0) {
        frame_.SetWaitingForCompletion(true);
        Report(engine::AwaitingCompletion{dualSent_});
        return;
    }
    SendNextBlock(previousHigh, count, dualSent_);
}

void CUpdateViewState::SendNextBlock(std::uint32_t previousHigh, std::uint32_t count,
                                     std::uint32_t progress) {
    const std::uint32_t header[5] = {0, 0, previousHigh, blockAddress_ >> 8, blockAddress_ % 256};
    SendBlock(header, kNextBlockPause);
    Report(engine::BlockSent{++blocksSent_, blockAddress_, progress});
    blockAddress_ += count;
}

void CUpdateViewState::SendBlock(const std::uint32_t (&header)[5],
                                 std::chrono::milliseconds pause) {
    // Each header value goes out as one byte, as a "B" field of the text command did.
    std::uint8_t payload[kBlockHeaderSize + kBlockDataSize];
    for (std::size_t i = 0; i < kBlockHeaderSize; ++i) {
        payload[i] = static_cast<std::uint8_t>(header[i]);
    }
    std::memcpy(payload + kBlockHeaderSize, block_, kBlockDataSize);
    CommandFrame frame;
    BuildCommandFrame(kBlockClassLetter, kBlockIdLetter, frame_.RecordId(), payload, frame);
    frame_.SendFrame(frame, pause);
}

std::uint32_t CUpdateViewState::ReadBlock(std::uint8_t* buffer) {
    if (!dualMode_) {
        if (readPos_ < imageLength_) {
            const std::uint8_t recordIdByte = image_[readPos_++];
            if (recordIdByte != lastRecordId_) {
                frame_.SetRecordId(recordIdByte);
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
            frame_.SetRecordId(kPxa271RecordId);
        } else {
            frame_.SetRecordId(kFpgaRecordId);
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

std::uint32_t CUpdateViewState::CopyBlock(std::uint8_t* buffer) const {
    const std::uint32_t count =
        std::min(kBlockDataSize, imageLength_ - std::min(readPos_, imageLength_));
    if (count > 0) {
        std::memcpy(buffer, image_ + readPos_, count);
    }
    std::memset(buffer + count, kDualPadValue, kBlockDataSize - count);
    return count;
}

void CUpdateViewState::Report(const UpdateEvent& event) {
    frame_.Events().OnUpdateEvent(event);
}

#include "update/UpdateViewState.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "update/BoardCatalogue.h"
#include "update/EngineTexts.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"
#include "update/images/ImageSource.h"

namespace {

constexpr std::chrono::milliseconds kFirstBlockPause{20};
constexpr std::chrono::milliseconds kNextBlockPause{0};

constexpr char kPxa271TypeName[] = "PXA271";
constexpr char kFpgaTypeName[] = "FPGA";

// Longest block command: "SX" + five ", B<u32>" + 128 ",B<255>" stays far below this.
constexpr std::size_t kBlockCommandCapacity = 1024;

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Builds "SX, B%d, B%d, B%d, B%d, B%d" followed by ",B%d" per data value without allocating:
// the transfer formats one of these per block, thousands per update.
class BlockCommand {
public:
    BlockCommand(const std::uint32_t (&header)[5], const std::uint8_t* data, std::size_t count) {
        Append("SX");
        for (std::uint32_t value : header) {
            Append(", B");
            AppendNumber(value);
        }
        for (std::size_t i = 0; i < count; ++i) {
            Append(",B");
            AppendNumber(data[i]);
        }
    }
    std::string_view Text() const { return {text_, length_}; }

private:
    void Append(std::string_view piece) {
        std::memcpy(text_ + length_, piece.data(), piece.size());
        length_ += piece.size();
    }
    void AppendNumber(std::uint32_t value) {
        length_ = static_cast<std::size_t>(
            std::to_chars(text_ + length_, text_ + kBlockCommandCapacity, value).ptr - text_);
    }

    char text_[kBlockCommandCapacity];
    std::size_t length_ = 0;
};

}  // namespace

CUpdateViewState::CUpdateViewState(CMainFrameState& frame, IScreen& screen)
    : frame_(frame), screen_(screen) {}

void CUpdateViewState::OnFirmwareUpdate() {
    if (OnUpdateFirmwareUpdate()) {
        BeginProbing();
    }
}

bool CUpdateViewState::OnUpdateFirmwareUpdate() const {
    return frame_.IsConnected();
}

void CUpdateViewState::BeginProbing() {
    AppendLine(kHyphenLineWithBlank);
    AppendLine(kTurnOffLine);
    AppendLine(kPleaseWaitLine);
    AppendLine(kTurnOnLine);
    SelectLastLine();
    if (frame_.serialPort) {
        frame_.serialPort->SetBaudRate(kProbeBaudRate);
    }
    screen_.StartTimer(CMainFrameState::kProbeTimerId, CMainFrameState::kProbeTimerPeriod);
}

void CUpdateViewState::StartTransfer() {
    dualMode = false;
    const CatalogueEntry* entry = FindCatalogueEntry(boardCode);
    if (entry == nullptr) {
        screen_.ShowMessageBox(Format(kBoardNotFoundFormat, boardCode.c_str()),
                               kBoardNotFoundCaption, BoxIcon::Error);
        return;
    }

    // Both halves of a dual-mode update must be at hand before anything changes: a language
    // library that lacks one would otherwise start a transfer that can never finish.
    std::optional<std::span<const std::uint8_t>> fpga;
    std::optional<std::span<const std::uint8_t>> pxa271;
    if (entry->image == kDualModeImage) {
        const CImageSource& images = CImageSource::Instance();
        fpga = images.ResourceImage(kFpgaTypeName, kFpgaResourceId);
        pxa271 = images.ResourceImage(kPxa271TypeName, kPxa271ResourceId);
        const bool fpgaMissing = !fpga || fpga->empty();
        if (fpgaMissing || !pxa271 || pxa271->empty()) {
            screen_.ShowMessageBox(
                Format(kMissingResourceFormat, fpgaMissing ? kFpgaTypeName : kPxa271TypeName,
                       fpgaMissing ? kFpgaResourceId : kPxa271ResourceId),
                kApplicationTitle, BoxIcon::Error);
            return;
        }
    }

    const bool switchSpeed =
        entry->speedRule == SpeedRule::Always ||
        (entry->speedRule == SpeedRule::IfNormalised && frame_.CodeNormalised());
    if (switchSpeed && frame_.serialPort) {
        frame_.serialPort->SetBaudRate(kFastBaudRate);
    }

    if (entry->image == kDualModeImage) {
        fpgaImage = fpga->data();
        dualTotal = static_cast<std::uint32_t>(fpga->size());
        image = pxa271->data();
        imageLength = static_cast<std::uint32_t>(pxa271->size());
        dualTotal += imageLength;
        dualMode = true;
        secondPart = false;
        dualSent = 0;
    } else {
        const EmbeddedImage& embedded = CImageSource::Instance().Embedded(entry->image);
        image = embedded.bytes;
        imageLength = embedded.lengthWord;
    }
    if (entry->label != nullptr) {
        modelLabel = entry->label;
    }
    BeginTransfer();
}

void CUpdateViewState::BeginTransfer() {
    screen_.SetProgressRange(dualMode ? dualTotal : imageLength);
    AppendLine(kHyphenLine);
    AppendLine(Format(kBeginToUpdateFormat, modelLabel.c_str()));
    if (!boardCode.empty() && boardCode.front() == '1') {
        AppendLine(Format(kBootIdFormat, boardCode.c_str()));
    }
    SelectLastLine();

    // Every transfer starts its first record group with that group's own record id, whatever
    // the previous transfer left in the frame.
    lastRecordId = 0;
    readPos = 0;
    const std::uint32_t count = ReadBlock(frame_, block_);
    if (count > 0) {
        blockAddress = 0;
        const std::uint32_t header[5] = {0, 0, 0, 0, 0};
        AppendLine(Format(kAddressFormat, blockAddress));
        SelectLastLine();
        blockAddress += count;
        frame_.SendCommand(BlockCommand(header, block_, kBlockDataSize).Text(), kFirstBlockPause);
    } else {
        AppendLine(kCompletedLine);
        AppendLine(kHyphenLineWithBlank);
        SelectLastLine();
        screen_.ShowMessageBox(kEmptyImageCompletionBoxText, kApplicationTitle, BoxIcon::None);
    }
    screen_.SetProgressPosition(readPos);
}

void CUpdateViewState::SendNextBlock() {
    // An acknowledgement with no transfer behind it (none started yet) has nothing to go on.
    if (image == nullptr) {
        return;
    }
    const std::uint32_t previousHigh = blockAddress >> 8;
    const std::uint32_t count = ReadBlock(frame_, block_);
    if (count > 0) {
        const std::uint32_t header[5] = {0, 0, previousHigh, blockAddress >> 8, blockAddress % 256};
        frame_.SendCommand(BlockCommand(header, block_, kBlockDataSize).Text(), kNextBlockPause);
        screen_.DeleteLine(screen_.LineCount() - 1);
        AppendLine(Format(kAddressFormat, blockAddress));
        SelectLastLine();
        blockAddress += count;
    }

    if (!dualMode) {
        if (count == 0) {
            AppendLine(kHyphenLine);
            AppendLine(kFirmwareUpdateCompleteLine);
            AppendLine(kPleaseTurnOffLine);
            SelectLastLine();
            screen_.ShowMessageBox(kCompletionBoxText, kApplicationTitle, BoxIcon::None);
        }
        screen_.SetProgressPosition(readPos);
        return;
    }
    dualSent = std::min(dualSent, dualTotal);
    screen_.SetProgressPosition(dualSent);
    if (count == 0) {
        AppendLine(kUpdatingPleaseWaitLine);
        SelectLastLine();
        frame_.waitingForCompletion = 1;
    }
}

std::uint32_t CUpdateViewState::ReadBlock(CMainFrameState& frame, std::uint8_t* buffer) {
    if (!dualMode) {
        if (readPos < imageLength) {
            const std::uint8_t recordIdByte = image[readPos++];
            if (recordIdByte != lastRecordId) {
                frame.recordId = recordIdByte;
                lastRecordId = recordIdByte;
                blockAddress = 0;
            }
        }
        // A short last record (no image of ours has one) is padded like erased flash rather
        // than with the previous block's bytes.
        const std::uint32_t count = CopyBlock(buffer);
        readPos += count;
        return count;
    }

    const bool secondPartOnEntry = secondPart;
    if (!secondPart) {
        if (readPos < imageLength) {
            frame.recordId = kPxa271RecordId;
        } else {
            frame.recordId = kFpgaRecordId;
            secondPart = true;
            imageLength = dualTotal - imageLength;
            image = fpgaImage;
            readPos = 0;
            blockAddress = 0;
        }
    }
    if (secondPartOnEntry && readPos >= imageLength) {
        return 0;
    }
    // The last block of each part is filled up like erased flash.
    CopyBlock(buffer);
    readPos += kBlockDataSize;
    dualSent += kBlockDataSize;
    return kBlockDataSize;
}

std::uint32_t CUpdateViewState::CopyBlock(std::uint8_t* buffer) const {
    const std::uint32_t count =
        std::min(kBlockDataSize, imageLength - std::min(readPos, imageLength));
    if (count > 0) {
        std::memcpy(buffer, image + readPos, count);
    }
    std::memset(buffer + count, kDualPadValue, kBlockDataSize - count);
    return count;
}

void CUpdateViewState::ShowCompletion() {
    AppendLine(kFirmwareUpdateCompleteLine);
    AppendLine(kPleaseTurnOffLine);
    AppendLine(kHyphenLine);
    SelectLastLine();
}

void CUpdateViewState::AppendLine(const std::string& text) {
    screen_.AppendLine(text);
}

void CUpdateViewState::SelectLastLine() {
    screen_.SetCurrentLine(screen_.LineCount() - 1);
}

/*
 * Plays the receiving end of an update: parsed events from the line go in through OnEvent, and the
 * transmissions to send back come out in sending order. Probes get a board code or a version
 * reply; blocks are matched to a transfer record, checked for their address, stored and
 * acknowledged. SS answers are counted as they are given, which lets a later block open a new
 * record or be told apart as a leftover. Options bend this behaviour, for instance by dropping an
 * acknowledgement, and the flags that make several of them happen once last as long as the object.
 */
#include "sim/SimBootLoader.h"

#include <algorithm>
#include <random>
#include <span>

#include "sim/SimTexts.h"
#include "sim/SimWire.h"

namespace {

// The banner a receiver prints when its boot loader starts.
constexpr std::string_view kBanner = "BootVer: 1.2\r\n";

// --verbose notes every this many blocks of a transfer.
constexpr std::uint64_t kBlockNoteInterval = 500;

// Keeps the order of first appearance without duplicates: 5, 7, 5 leaves 5, 7.
template <typename T>
void NoteFirstSeen(std::vector<T>& seen, T value) {
    if (std::find(seen.begin(), seen.end(), value) == seen.end()) {
        seen.push_back(value);
    }
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A fixed seed, so a run with line noise can be repeated byte for byte.
constexpr std::uint32_t kLineNoiseSeed = 0x4E4F4953;

std::vector<std::uint8_t> LineNoise(std::size_t count) {
    // Seeded anew in each call, so the same count gives the same bytes; the cast below keeps the
    // low 8 bits of each number.
    std::mt19937 source(kLineNoiseSeed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(source());
    }
    return bytes;
}

}  // namespace

// Looks for keys, not counts, so an entry in the map must stand for a block that came. Looking up
// an absent id with [] would create one and make the transfer dual.
bool SimTransfer::Dual() const {
    return blocksByRecordId.contains(kSimRecordIdPxa) ||
           blocksByRecordId.contains(kSimRecordIdFpga);
}

CSimBootLoader::CSimBootLoader(const SimOptions& options, CSimEventLog& log)
    : options_(options),
      log_(log),
      fpgaBlocks_((options.fpgaSize + kSimBlockDataSize - 1) / kSimBlockDataSize) {}

std::vector<SimTransmission> CSimBootLoader::OnEvent(const SimParseEvent& event,
                                                     std::uint32_t lineSpeed) {
    // The latest transfer, or null before the first block; damaged frames are counted in the
    // totals and, when there is one, in this transfer too.
    SimTransfer* transfer = stats_.transfers.empty() ? nullptr : &stats_.transfers.back();
    switch (event.kind) {
        case SimParseKind::BadChecksum:
            ++stats_.framesBadChecksum;
            if (transfer != nullptr) {
                ++transfer->framesBadChecksum;
            }
            log_.Note(kSimEventBadChecksum);
            return {};
        case SimParseKind::BadLayout:
            ++stats_.framesBadLayout;
            if (transfer != nullptr) {
                ++transfer->framesBadLayout;
            }
            log_.Note(kSimEventBadLayout);
            return {};
        case SimParseKind::Cut:
            // Counted for the whole run only, not for the transfer under way.
            ++stats_.framesCut;
            log_.Note(kSimEventCut);
            return {};
        case SimParseKind::Frame:
            break;
    }
    ++stats_.frames;
    if (lineSpeed != 0) {
        NoteFirstSeen(stats_.lineSpeeds, lineSpeed);
    }
    const SimCommandFrame& frame = event.frame;
    if (frame.classLetter == kSimClassS && frame.idLetter == kSimIdProbe) {
        return OnProbe();
    }
    if (frame.classLetter == kSimClassS && frame.idLetter == kSimIdBlock) {
        // OnBlock steps past the header and copies the rest without checking the length, so this
        // test must come first. Such a frame is already in the count of good frames and is counted
        // as a bad layout as well.
        if (frame.payload.size() != kSimBlockPayloadSize) {
            ++stats_.framesBadLayout;
            if (transfer != nullptr) {
                ++transfer->framesBadLayout;
            }
            log_.Note(kSimEventBadLayout);
            return {};
        }
        return OnBlock(frame, lineSpeed);
    }
    ++stats_.framesOther;
    return {};
}

std::vector<SimTransmission> CSimBootLoader::OnProbe() {
    ++stats_.probes;
    const std::string number = std::to_string(stats_.probes);
    // With ignoreProbes at 2, probes 1 and 2 get nothing and probe 3 is the first to be answered.
    if (stats_.probes <= options_.ignoreProbes) {
        ++stats_.probesIgnored;
        log_.Note(kSimEventProbeIgnored, number);
        return {};
    }
    // In this mode a single probe is answered; later ones are noted and left in silence.
    if (options_.answerSv && svSent_) {
        log_.Note(kSimEventProbeSilent, number);
        return {};
    }
    std::vector<SimTransmission> out;
    if (options_.banner && !bannerSent_) {
        bannerSent_ = true;
        out.push_back(SimTransmission{Bytes(kBanner), false});
        log_.Note(kSimEventBanner);
    }
    // Noise and flood go out once, ahead of the real answer, because the order in `out` is the
    // order of sending.
    if (!burstSent_) {
        burstSent_ = true;
        if (options_.lineNoise > 0) {
            out.push_back(SimTransmission{LineNoise(options_.lineNoise), false});
        }
        for (std::size_t i = 0; i < options_.flood; ++i) {
            out.push_back(Reply(kSimIdVersion, {}));
        }
    }
    ++stats_.probesAnswered;
    if (options_.answerSv) {
        svSent_ = true;
        out.push_back(Reply(kSimIdVersion, {}));
        log_.Note(kSimEventAnsweredSv, number);
        return out;
    }
    // Must go with each SS answer, or the first block of the next transfer would not open a record
    // of its own. The SV answer above does not count as one.
    NoteSsAnswer();
    out.push_back(Reply(kSimIdProbe, options_.boardText));
    log_.Note(kSimEventAnsweredSs, number);
    return out;
}

std::vector<SimTransmission> CSimBootLoader::OnBlock(const SimCommandFrame& frame,
                                                     std::uint32_t lineSpeed) {
    const bool headerZero =
        std::all_of(frame.payload.begin(), frame.payload.begin() + kSimBlockHeaderSize,
                    [](std::uint8_t value) { return value == 0; });
    // The first block of a transfer has header values 0,0,0,0,0 and answers an SS reply; every
    // SS answer still unmatched opens one transfer record. A block with other header values is
    // a leftover of a transfer that a later SS reply abandoned, or comes before any SS reply.
    if (headerZero && (ssAnswersUnmatched_ > 0 || stats_.transfers.empty())) {
        // The first record may be opened with no SS answer before it, and the count must then stay
        // at zero.
        ssAnswersUnmatched_ = ssAnswersUnmatched_ > 0 ? ssAnswersUnmatched_ - 1 : 0;
        // Two answers before the first block leave one unmatched, but clearing the flag lets the
        // following blocks go on in this record; another block with an all-zero header would open
        // the next.
        ssSinceRecordOpened_ = false;
        stats_.transfers.emplace_back();
    } else if (stats_.transfers.empty() || ssSinceRecordOpened_) {
        ++stats_.strayBlocks;
        log_.Note(kSimEventStray, std::to_string(frame.recordId));
        return {};
    }
    // The reference stays valid to the end, since no record is added to the vector below this
    // point.
    SimTransfer& transfer = stats_.transfers.back();
    const std::uint64_t number = ++transfer.blocks;
    NoteFirstSeen(transfer.recordIds, frame.recordId);
    ++transfer.blocksByRecordId[frame.recordId];
    transfer.dataBytes += kSimBlockDataSize;
    if (lineSpeed != 0) {
        NoteFirstSeen(transfer.lineSpeeds, lineSpeed);
    }
    // Comes after the block is counted, because a count of 1 is how the check knows the first
    // block.
    CheckAddress(transfer, frame);

    // Only the newest transfer's data is kept: a changed number of records means a new transfer,
    // and the earlier bytes are discarded.
    if (dataTransfer_ != stats_.transfers.size()) {
        dataTransfer_ = stats_.transfers.size();
        data_ = SimReceivedData{};
    }
    // Each block is stored as its record id followed by its data, without the address header.
    data_.records.push_back(frame.recordId);
    data_.records.insert(data_.records.end(), frame.payload.begin() + kSimBlockHeaderSize,
                         frame.payload.end());
    data_.dual = transfer.Dual();

    // The block is already counted and stored; only the answer is missing. Returning here also
    // skips the completion and the repeated SS answers for this block.
    if (options_.dropAck && *options_.dropAck == number && !ackDropped_) {
        ackDropped_ = true;
        ++transfer.acksDropped;
        log_.Note(kSimEventAckDropped, std::to_string(number));
        return {};
    }
    std::vector<SimTransmission> out;
    out.push_back(Reply(kSimIdBlock, {}));
    ++transfer.blocksAcked;
    if (options_.ackBurst > 1 && number == 1 && stats_.transfers.size() == 1) {
        // The burst's extra acknowledgements answer nothing the program has sent yet.
        for (std::uint64_t extra = 1; extra < options_.ackBurst; ++extra) {
            out.push_back(Reply(kSimIdBlock, {}));
        }
        log_.Note(kSimEventAckBurst, std::to_string(options_.ackBurst));
    }
    if (options_.stopReading) {
        readingStopped_ = true;
    }
    if (transfer.blocksAcked % kBlockNoteInterval == 0) {
        log_.Note(kSimEventBlocks, std::to_string(transfer.blocksAcked));
    }
    // The record id is tested first, so the lookup with [] meets an entry that exists. Completion
    // goes out once per transfer, right after the acknowledgement of the block that fills the
    // count.
    if (frame.recordId == kSimRecordIdFpga && !transfer.completionSent &&
        !options_.noCompletion && transfer.blocksByRecordId[kSimRecordIdFpga] == fpgaBlocks_) {
        transfer.completionSent = true;
        out.push_back(Reply(kSimIdComplete, {}));
        log_.Note(kSimEventComplete, std::to_string(number));
    }
    if (options_.repeatSsEvery && number % *options_.repeatSsEvery == 0) {
        // After this, further blocks of the transfer are stray until one with an all-zero header
        // opens a new record.
        NoteSsAnswer();
        out.push_back(Reply(kSimIdProbe, options_.boardText));
        log_.Note(kSimEventRepeatSs, std::to_string(number));
    }
    if (options_.extraAckAfter && *options_.extraAckAfter == number && !extraAckSent_) {
        extraAckSent_ = true;
        SimTransmission again = Reply(kSimIdBlock, {});
        again.delay = kSimExtraAckDelay;
        out.push_back(std::move(again));
    }
    // Happens once in the life of the object, whereas the periodic repeat above can come again in
    // a later transfer.
    if (options_.repeatSsAfter && *options_.repeatSsAfter == number && !ssRepeated_) {
        ssRepeated_ = true;
        NoteSsAnswer();
        out.push_back(Reply(kSimIdProbe, options_.boardText));
        log_.Note(kSimEventRepeatSs, std::to_string(number));
    }
    return out;
}

void CSimBootLoader::NoteSsAnswer() {
    ++ssAnswersUnmatched_;
    ssSinceRecordOpened_ = true;
}

// Compares the header with the address worked out from the blocks before it. If a block held 256
// data bytes, the first would need 0,0,0,0,0 and the second 0,0,1,1,0; a third with a new record
// id would need 0,0,2,0,0, since the address restarts while the third byte still shows where the
// previous record ended.
void CSimBootLoader::CheckAddress(SimTransfer& transfer, const SimCommandFrame& frame) {
    const bool first = transfer.blocks == 1;
    const bool restart = first || frame.recordId != transfer.lastRecordId;
    const std::uint32_t reached = first ? 0 : transfer.nextAddress;
    const std::uint32_t address = restart ? 0 : transfer.nextAddress;
    const std::uint8_t expected[kSimBlockHeaderSize] = {
        0,
        0,
        static_cast<std::uint8_t>(reached >> 8),
        static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address),
    };
    if (!std::equal(expected, expected + kSimBlockHeaderSize, frame.payload.begin())) {
        ++transfer.addressErrors;
    }
    // Goes on from the expected address, not the received one, so a single wrong header counts as
    // one error and does not upset the blocks after it.
    transfer.nextAddress = address + static_cast<std::uint32_t>(kSimBlockDataSize);
    transfer.lastRecordId = frame.recordId;
}

SimTransmission CSimBootLoader::Reply(std::uint8_t idLetter, const std::string& message) const {
    // Only a view of the message, which has to live until the frame is built; the callers' strings
    // do, temporaries included.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(message.data()),
                                              message.size());
    if (options_.unsplitReplies) {
        std::vector<std::uint8_t> frame;
        AppendSimReplyFrame(kSimClassS, idLetter, bytes, frame);
        return SimTransmission{std::move(frame), true};
    }
    return SimTransmission{BuildSimReplyMessage(kSimClassS, idLetter, bytes), true};
}

#pragma once
// The receiver's boot loader as the program meets it: what it answers to each command frame,
// and the record of everything it received. No I/O and no clock: the runner hands it the frames
// in line order and writes what it returns.
//
// The conversation:
//  - probe (SS command): the first --ignore-probes are left unanswered; then each is answered
//    with the SS reply carrying the board text, after which the transfer starts afresh (with
//    --answer-sv: the first is answered with SV and every later one is left unanswered);
//  - block (SX command, 5 header + 128 data bytes): acknowledged with an SX reply; the block
//    after which the last "FPGA" block (record id 20) is complete gets the SC reply after its
//    acknowledgement;
//  - each SS answer is matched by the next block with header values 0,0,0,0,0, which opens a
//    new transfer record whose blocks are counted from 1; an SS reply that no block follows (an
//    unknown board, a second Update) opens none. A block with other header values that comes
//    after an SS answer and before the first block it opens is a leftover of the transfer the
//    SS reply abandoned (the program sends it on the acknowledgement that preceded the SS):
//    counted as stray and not answered, so that one block is in flight at a time again. So is
//    a block before any SS reply.
//
// The boot banner, when asked for, goes out once, before the first answer.
//
// One thread only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/SimEventLog.h"
#include "sim/SimFrameParser.h"
#include "sim/SimOptions.h"

// One transfer: the blocks from the first one after an SS reply up to the next SS reply.
struct SimTransfer {
    std::uint64_t blocks = 0;
    std::uint64_t blocksAcked = 0;
    std::uint64_t acksDropped = 0;
    std::vector<std::uint8_t> recordIds;  // in the order they first came
    std::map<std::uint8_t, std::uint64_t> blocksByRecordId;
    std::uint64_t dataBytes = 0;
    // Blocks whose header values differ from what the program's sequence gives: 0, 0, the high
    // byte of the address reached before the block, the address's high and low bytes, the
    // address restarting at 0 with each new record id.
    std::uint64_t addressErrors = 0;
    std::uint64_t framesBadChecksum = 0;
    std::uint64_t framesBadLayout = 0;
    bool completionSent = false;
    std::vector<std::uint32_t> lineSpeeds;  // in the order they first came
    // Where the next block's address would be, and the last block's record id.
    std::uint32_t nextAddress = 0;
    std::uint8_t lastRecordId = 0;

    // Dual mode: blocks with the record ids of "PXA271" or "FPGA" came.
    bool Dual() const;
};

struct SimStats {
    std::uint64_t probes = 0;
    std::uint64_t probesIgnored = 0;
    std::uint64_t probesAnswered = 0;
    std::uint64_t frames = 0;  // sound frames of every kind
    std::uint64_t framesBadChecksum = 0;
    std::uint64_t framesBadLayout = 0;
    std::uint64_t framesCut = 0;
    std::uint64_t framesOther = 0;  // sound, but neither probe nor block
    std::uint64_t strayBlocks = 0;
    std::vector<std::uint32_t> lineSpeeds;
    std::vector<SimTransfer> transfers;
};

// The data of the last transfer that received blocks: per block its record id byte and its 128
// data bytes, in arrival order.
struct SimReceivedData {
    std::vector<std::uint8_t> records;
    bool dual = false;
};

// What to write for one answer. Noise, when asked for, goes before replies only.
struct SimTransmission {
    std::vector<std::uint8_t> bytes;
    bool isReply = true;
    // Held this long after what comes before it is ready; what follows waits behind it.
    std::chrono::milliseconds delay{0};
};

// How long --extra-ack-after waits before it acknowledges the block again.
inline constexpr std::chrono::milliseconds kSimExtraAckDelay{1000};

inline constexpr std::uint8_t kSimRecordIdPxa = 21;
inline constexpr std::uint8_t kSimRecordIdFpga = 20;

class CSimBootLoader {
public:
    CSimBootLoader(const SimOptions& options, CSimEventLog& log);

    // Takes one parse event (a frame, or a frame that failed) in line order, with the line
    // speed the peer had set when it arrived (0 when unknown). Returns what to send, in order.
    std::vector<SimTransmission> OnEvent(const SimParseEvent& event, std::uint32_t lineSpeed);

    const SimStats& Stats() const { return stats_; }
    // --stop-reading: a block has come, and the line is read no more.
    bool ReadingStopped() const { return readingStopped_; }
    const SimReceivedData& ReceivedData() const { return data_; }

private:
    std::vector<SimTransmission> OnProbe();
    std::vector<SimTransmission> OnBlock(const SimCommandFrame& frame, std::uint32_t lineSpeed);
    void NoteSsAnswer();
    void CheckAddress(SimTransfer& transfer, const SimCommandFrame& frame);
    SimTransmission Reply(std::uint8_t idLetter, const std::string& message) const;

    const SimOptions& options_;
    CSimEventLog& log_;
    SimStats stats_;
    SimReceivedData data_;
    std::size_t dataTransfer_ = 0;  // 1-based number of the transfer data_ belongs to
    std::uint64_t fpgaBlocks_ = 0;  // "FPGA" blocks the SC reply waits for
    // An SS reply went out: the next block with header 0,0,0,0,0 starts a new transfer.
    // SS answers not yet matched by the first block of a transfer: the program restarts its
    // transfer for each SS reply it reads, and each restart opens with a zero header.
    std::uint64_t ssAnswersUnmatched_ = 0;
    // An SS answer went out after the current transfer record opened: until the next first
    // block, other blocks are leftovers of the transfer it abandoned.
    bool ssSinceRecordOpened_ = false;
    bool bannerSent_ = false;
    bool svSent_ = false;
    bool burstSent_ = false;  // --line-noise and --flood go out once
    bool ackDropped_ = false;
    bool ssRepeated_ = false;
    bool extraAckSent_ = false;
    bool readingStopped_ = false;
};

#pragma once
// The simulator's command line. Every option is explained, in the words the operator reads, by
// the help text in sim/SimTexts.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SimOptions {
    // The SS reply's message: the text of --board, or of --board-text.
    std::string boardText;
    std::uint64_t ignoreProbes = 0;
    bool banner = false;
    bool answerSv = false;
    std::optional<std::uint64_t> repeatSsAfter;  // block number, from 1
    std::optional<std::uint64_t> extraAckAfter;  // --extra-ack-after: block number, from 1
    std::optional<std::uint64_t> repeatSsEvery;  // --repeat-ss-every: blocks between SS replies
    std::uint64_t pxaSize = 433648;
    std::uint64_t fpgaSize = 1024660;
    std::optional<std::uint64_t> dropAck;  // block number, from 1
    bool noCompletion = false;             // --no-completion: never send the SC reply
    std::uint64_t ackBurst = 0;            // --ack-burst: acknowledgements for the first block
    bool stopReading = false;
    bool unsplitReplies = false;           // --unsplit-replies: every reply in one frame              // --stop-reading: read nothing after the first block
    std::chrono::milliseconds readGap{0};  // --read-gap-ms: pause after each byte read
    std::size_t noise = 0;
    std::size_t lineNoise = 0;  // --line-noise: bytes of every value before the first answer
    std::size_t flood = 0;      // --flood: SV replies before the first answer
    std::size_t split = 0;      // 0: each reply in one write
    std::chrono::microseconds splitGap{0};
    std::uint32_t paceBaud = 0;  // 0: as fast as the line takes it
    // --reply-delay: how long everything the receiver sends is held, as a USB adapter's latency
    // timer holds a short reply, after its own wire time.
    std::chrono::milliseconds replyDelay{0};
    std::string linkPath;    // empty: no link
    std::string savePrefix;  // empty: nothing saved
    std::optional<std::chrono::milliseconds> exitAfter;
    bool verbose = false;
    // A bench (--receivers N): N receivers one after another, each switched off once its
    // transfer is over, then a silent gap, then the next; the board codes of --boards in turn.
    std::uint64_t receivers = 0;  // 0: one receiver, no bench
    std::vector<std::string> boards;
    std::chrono::milliseconds receiverGap{2000};
    // --replug: each receiver brings its own pseudo-terminal at the --link path, as a USB
    // receiver's device vanishes and comes back.
    bool replug = false;
};

struct SimCommandLine {
    SimOptions options;
    bool help = false;
    bool version = false;  // --version: print the version and stop
    // Empty when the command line is usable; otherwise what is wrong with it, one line.
    std::string error;
};

// Reads the arguments after the program name. Options take their value as the next argument or
// after "=" (--board=1903).
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& arguments);

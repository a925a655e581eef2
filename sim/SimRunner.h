#pragma once
// The simulator's event loop: reads the line, hands the frames to the boot loader in line order,
// and writes its answers, with the faults and the timing the options ask for.
//
// One thread, one ppoll: it sleeps until a byte arrives, a paced frame or reply falls due, a
// stop signal comes or --exit-after-ms runs out, so an idle simulator costs no CPU. Deadlines
// are steady_clock time points, waited for with nanosecond timeouts.
//
// The peer closing the slave (Break connection) is a hang-up, not an end: a frame begun is
// dropped, replies not yet written are lost (and counted), and the loop looks every
// kReopenCheckInterval for the slave to be opened again, still reacting to a stop at once.
// State carries over: the next probe is answered as the options say.
//
// One thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "sim/SimBootLoader.h"
#include "sim/SimEventLog.h"
#include "sim/SimFrameParser.h"
#include "sim/SimOptions.h"
#include "sim/SimPty.h"
#include "sim/SimWireClock.h"

enum class SimStopReason {
    Signal,
    Time,
    ReceiverDone,  // a bench's receiver is done (EndReceiverAfterQuiet)
};

struct SimLineCounts {
    std::uint64_t hangups = 0;
    // Transmissions that fell due while nobody had the line open, or were not yet written when
    // the peer closed it.
    std::uint64_t repliesLost = 0;
    // Per transfer (index 0 is transfer 1): for each block that followed an acknowledgement,
    // nanoseconds from the moment the acknowledgement's last byte was handed to the line (just
    // before the write that finished it) to the moment the block's first byte was read: the
    // sender's turnaround, as the receiver sees it.
    std::vector<std::vector<std::uint32_t>> blockTurnarounds;
};

class CSimRunner {
public:
    // How often a closed line is looked at for the peer opening it again.
    static constexpr std::chrono::milliseconds kReopenCheckInterval{10};
    // With --pace the line's timing must not depend on how fast an idle machine wakes a
    // sleeping process: the runner polls without sleeping for this long before each deadline
    // and after each reply it writes (when the program's next command is due), yielding the
    // processor at every pass.
    static constexpr std::chrono::milliseconds kPaceSpinWindow{3};

    CSimRunner(const SimOptions& options, CSimPty& pty, CSimBootLoader& loader, CSimEventLog& log);

    // Runs until a signal can be read from `stopFd` (a signalfd, which is read) or until
    // --exit-after-ms has passed. Throws std::system_error for a failure of the line other than
    // a hang-up.
    SimStopReason Run(int stopFd);

    // For a bench of receivers: Run also returns ReceiverDone once a transfer has received
    // blocks and no block has come for `quiet`, the moment the operator switches the receiver
    // off. Probes in the meantime are still answered, as the boot loader still runs.
    void EndReceiverAfterQuiet(std::chrono::milliseconds quiet) { receiverQuiet_ = quiet; }

    const SimLineCounts& Counts() const { return counts_; }
    std::uint64_t GarbageBytes() const { return parser_.GarbageBytes(); }

private:
    struct Incoming {
        SimTime due;
        SimParseEvent event;
        std::uint32_t lineSpeed;
    };
    struct Piece {
        SimTime due;
        std::vector<std::uint8_t> bytes;
        std::size_t written = 0;
        bool endsReply = false;  // the last piece of a reply (not of the banner)
        bool endsAck = false;    // the last piece of a block's acknowledgement
    };

    void ReadLine();
    void Receive(std::vector<SimParseEvent>& events, std::uint32_t lineSpeed, SimTime now);
    void ProcessDue(SimTime now);
    void Send(const SimTransmission& transmission, SimTime ready);
    void WriteDue(SimTime now);
    static bool IsAck(const std::vector<std::uint8_t>& reply);
    // Times a block that answers the last acknowledgement (SimLineCounts::blockTurnarounds).
    void NoteTurnaround(const SimParseEvent& event);
    void HangUp();
    void CheckReopened();
    void NoteBlocks(SimTime now);
    std::optional<SimTime> NextWake(SimTime now) const;
    bool SpinNow(SimTime now, std::optional<SimTime> wake) const;
    // --stop-reading and --read-gap-ms: whether the line is read at this moment.
    bool ReadingNow(SimTime now) const;

    const SimOptions& options_;
    CSimPty& pty_;
    CSimBootLoader& loader_;
    CSimEventLog& log_;
    CSimFrameParser parser_;
    CSimWireClock wireClock_;
    SimTime lastReplyWritten_{};
    std::optional<SimTime> ackWritten_;  // the last acknowledgement, until the next command
    std::mt19937 noiseSource_;
    std::deque<Incoming> incoming_;
    std::deque<Piece> outgoing_;
    SimTime lastIncomingDue_{};
    SimTime lastOutgoingDue_{};
    bool hungUp_ = false;
    bool waitingWritable_ = false;
    SimTime nextRead_{};  // --read-gap-ms: the next byte is taken from here on
    SimLineCounts counts_;
    std::optional<std::chrono::milliseconds> receiverQuiet_;
    std::size_t transfersSeen_ = 0;
    std::uint64_t blocksSeen_ = 0;  // of the last transfer
    std::optional<SimTime> lastBlockAt_;
};

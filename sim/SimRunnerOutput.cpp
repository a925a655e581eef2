// What the simulated receiver sends: each transmission, noise first for a reply, cut into the
// pieces --split asks for and held until the wire (and --reply-delay) would have delivered them,
// then written to the pseudo-terminal as it takes them.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "sim/SimNoise.h"
#include "sim/SimRunner.h"

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void CSimRunner::Send(const SimTransmission& transmission, SimTime ready) {
    if (hungUp_) {
        counts_.repliesLost += transmission.isReply ? 1 : 0;
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (transmission.isReply) {
        AppendNoise(noiseSource_, options_.noise, bytes);
    }
    bytes.insert(bytes.end(), transmission.bytes.begin(), transmission.bytes.end());

    // --reply-delay holds the bytes after they crossed the wire, as an adapter's latency timer
    // holds them before it passes them to the host; the wire itself is free again meanwhile.
    SimTime due = std::max(
        wireClock_.Departure(ready + transmission.delay, bytes.size()) + options_.replyDelay,
        lastOutgoingDue_);
    const std::size_t pieceSize = options_.split == 0 ? bytes.size() : options_.split;
    for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
        const std::size_t end = std::min(bytes.size(), offset + pieceSize);
        Piece piece;
        piece.due = due;
        piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end));
        piece.endsReply = transmission.isReply && end == bytes.size();
        piece.endsAck = piece.endsReply && IsAck(transmission.bytes);
        outgoing_.push_back(std::move(piece));
        lastOutgoingDue_ = due;
        due += options_.splitGap;
    }
}

void CSimRunner::WriteDue(SimTime now) {
    while (!outgoing_.empty() && !waitingWritable_ && outgoing_.front().due <= now) {
        Piece& piece = outgoing_.front();
        // An acknowledgement is timed from the write that finishes it, taken before the call:
        // the host may read it the moment the call hands it over, and a clock read after the
        // call could come late (this process put aside) and shorten the turn-around it starts.
        const SimTime writing = piece.endsAck ? SimClock::now() : now;
        const ssize_t count = write(pty_.MasterFd(), piece.bytes.data() + piece.written,
                                    piece.bytes.size() - piece.written);
        if (count > 0) {
            piece.written += static_cast<std::size_t>(count);
            if (piece.written == piece.bytes.size()) {
                lastReplyWritten_ = now;
                if (piece.endsAck) {
                    ackWritten_ = writing;
                }
                outgoing_.pop_front();
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitingWritable_ = true;
            return;
        }
        if (count < 0 && errno == EIO) {
            HangUp();
            return;
        }
        ThrowErrno("write");
    }
}

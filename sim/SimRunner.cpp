#include "sim/SimRunner.h"

#include <poll.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "sim/SimNoise.h"
#include "sim/SimTexts.h"

namespace {

// What one read takes at most; a pseudo-terminal hands over less at a time anyway.
constexpr std::size_t kReadChunk = 4096;

timespec ToTimespec(SimClock::duration wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

CSimRunner::CSimRunner(const SimOptions& options, CSimPty& pty, CSimBootLoader& loader,
                       CSimEventLog& log)
    : options_(options),
      pty_(pty),
      loader_(loader),
      log_(log),
      wireClock_(options.paceBaud),
      noiseSource_(kNoiseSeed) {}

SimStopReason CSimRunner::Run(int stopFd) {
    std::optional<SimTime> stopAt;
    if (options_.exitAfter) {
        stopAt = SimClock::now() + *options_.exitAfter;
    }
    while (true) {
        SimTime now = SimClock::now();
        if (stopAt && now >= *stopAt) {
            log_.Note(kSimEventStop, "time");
            return SimStopReason::Time;
        }
        ProcessDue(now);
        WriteDue(now);
        if (receiverQuiet_ && lastBlockAt_ && now - *lastBlockAt_ >= *receiverQuiet_ &&
            outgoing_.empty()) {
            return SimStopReason::ReceiverDone;
        }

        now = SimClock::now();
        std::optional<SimTime> wake = NextWake(now);
        if (stopAt) {
            wake = wake ? std::min(*wake, *stopAt) : *stopAt;
        }
        timespec timeout{};
        if (wake) {
            timeout = ToTimespec(std::max(*wake - now, SimClock::duration::zero()));
        }
        const bool spin = SpinNow(now, wake);
        if (spin) {
            timeout = timespec{};
            // A simulator that spins must not keep the program it serves off the processor. On
            // a machine with few cores the program's threads are often woken on the core the
            // simulator spins on, and would then wait for its time slice to run out (about
            // 3 ms, a quarter of a block's wire time at 115200 baud). Yielding at every pass
            // lets them run at once; with nothing else to run, the pass goes on at once.
            sched_yield();
        }
        const bool reading = ReadingNow(now);
        pollfd watched[2] = {
            {stopFd, POLLIN, 0},
            {pty_.MasterFd(),
             static_cast<short>((reading ? POLLIN : 0) | (waitingWritable_ ? POLLOUT : 0)), 0},
        };
        // A closed line reports a hang-up at every poll, so it is left out while closed and
        // looked at again after the short wait.
        const nfds_t count = hungUp_ ? 1 : 2;
        if (ppoll(watched, count, (wake || spin) ? &timeout : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("ppoll");
        }
        if ((watched[0].revents & POLLIN) != 0) {
            signalfd_siginfo signal{};
            const ssize_t taken = read(stopFd, &signal, sizeof signal);
            const char* name =
                taken == sizeof signal ? strsignal(static_cast<int>(signal.ssi_signo)) : "signal";
            log_.Note(kSimEventStop, name);
            return SimStopReason::Signal;
        }
        if (hungUp_) {
            CheckReopened();
            continue;
        }
        if ((watched[1].revents & POLLOUT) != 0) {
            waitingWritable_ = false;
        }
        if (reading && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ReadLine();
        } else if ((watched[1].revents & (POLLHUP | POLLERR)) != 0) {
            HangUp();
        }
    }
}

bool CSimRunner::SpinNow(SimTime now, std::optional<SimTime> wake) const {
    if (options_.paceBaud == 0 || hungUp_) {
        return false;
    }
    return (wake && *wake - now < kPaceSpinWindow) || now - lastReplyWritten_ < kPaceSpinWindow;
}

bool CSimRunner::ReadingNow(SimTime now) const {
    return !loader_.ReadingStopped() && now >= nextRead_;
}

std::optional<SimTime> CSimRunner::NextWake(SimTime now) const {
    std::optional<SimTime> wake;
    const auto earliest = [&wake](SimTime when) { wake = wake ? std::min(*wake, when) : when; };
    if (!incoming_.empty()) {
        earliest(incoming_.front().due);
    }
    if (!outgoing_.empty() && !waitingWritable_) {
        earliest(outgoing_.front().due);
    }
    if (hungUp_) {
        earliest(now + kReopenCheckInterval);
    }
    if (nextRead_ > now && !loader_.ReadingStopped()) {
        earliest(nextRead_);
    }
    if (receiverQuiet_ && lastBlockAt_) {
        earliest(*lastBlockAt_ + *receiverQuiet_);
    }
    return wake;
}

void CSimRunner::ReadLine() {
    std::uint8_t buffer[kReadChunk];
    std::vector<SimParseEvent> events;
    // A slow receiver takes one byte and comes back for the next after its gap.
    const std::size_t chunk = options_.readGap.count() > 0 ? 1 : sizeof buffer;
    while (!loader_.ReadingStopped()) {
        const ssize_t count = read(pty_.MasterFd(), buffer, chunk);
        if (count > 0) {
            const SimTime now = SimClock::now();
            parser_.Feed(buffer, static_cast<std::size_t>(count), now, events);
            // The speed now is the speed these bytes came at: the program changes it only
            // between a reply and its next command.
            Receive(events, pty_.LineSpeed(), now);
            if (options_.readGap.count() > 0) {
                nextRead_ = now + options_.readGap;
                return;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count == 0 || errno == EIO) {
            HangUp();
            return;
        }
        ThrowErrno("read");
    }
}

void CSimRunner::Receive(std::vector<SimParseEvent>& events, std::uint32_t lineSpeed, SimTime now) {
    for (SimParseEvent& event : events) {
        SimTime due = now;
        if (event.kind == SimParseKind::Frame) {
            due = wireClock_.Arrival(event.frame.firstByteTime, event.frame.WireSize());
        }
        // Events are taken in line order, whatever their own moments say.
        due = std::max(due, lastIncomingDue_);
        lastIncomingDue_ = due;
        NoteTurnaround(event);
        incoming_.push_back(Incoming{due, std::move(event), lineSpeed});
    }
    events.clear();
}

void CSimRunner::ProcessDue(SimTime now) {
    while (!incoming_.empty() && incoming_.front().due <= now) {
        const Incoming item = std::move(incoming_.front());
        incoming_.pop_front();
        for (const SimTransmission& transmission : loader_.OnEvent(item.event, item.lineSpeed)) {
            // A reply is ready the moment its command has arrived, not when this loop got to
            // it, so pacing stays exact however late the loop woke.
            Send(transmission, item.due);
        }
    }
    if (receiverQuiet_) {
        NoteBlocks(now);
    }
}

void CSimRunner::NoteBlocks(SimTime now) {
    const std::vector<SimTransfer>& transfers = loader_.Stats().transfers;
    const std::uint64_t blocks = transfers.empty() ? 0 : transfers.back().blocks;
    if (transfers.size() != transfersSeen_ || blocks != blocksSeen_) {
        transfersSeen_ = transfers.size();
        blocksSeen_ = blocks;
        if (blocks > 0) {
            lastBlockAt_ = now;
        }
    }
}

bool CSimRunner::IsAck(const std::vector<std::uint8_t>& reply) {
    return reply.size() > 3 && reply[2] == 'S' && reply[3] == 'X';
}

void CSimRunner::NoteTurnaround(const SimParseEvent& event) {
    const std::optional<SimTime> ack = std::exchange(ackWritten_, std::nullopt);
    const bool block = event.kind == SimParseKind::Frame && event.frame.classLetter == 'S' &&
                       event.frame.idLetter == 'X';
    const std::size_t transfers = loader_.Stats().transfers.size();
    // Only a block that answers an acknowledgement counts; the first block of a transfer
    // follows the board code, and anything else in between starts the wait afresh.
    if (!ack || !block || transfers == 0 || event.frame.firstByteTime < *ack) {
        return;
    }
    auto& perTransfer = counts_.blockTurnarounds;
    perTransfer.resize(std::max(perTransfer.size(), transfers));
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(event.frame.firstByteTime - *ack);
    perTransfer[transfers - 1].push_back(
        static_cast<std::uint32_t>(std::min<std::int64_t>(nanoseconds.count(), UINT32_MAX)));
}

void CSimRunner::HangUp() {
    hungUp_ = true;
    ++counts_.hangups;
    log_.Note(kSimEventClosed);
    std::vector<SimParseEvent> events;
    parser_.Reset(events);
    Receive(events, 0, SimClock::now());
    for (const Piece& piece : outgoing_) {
        counts_.repliesLost += piece.endsReply ? 1 : 0;
    }
    outgoing_.clear();
    waitingWritable_ = false;
    pty_.Purge();
}

void CSimRunner::CheckReopened() {
    pollfd line{pty_.MasterFd(), POLLIN, 0};
    if (poll(&line, 1, 0) < 0) {
        return;  // looked at again after the next wait
    }
    if ((line.revents & POLLHUP) == 0) {
        hungUp_ = false;
        log_.Note(kSimEventOpened);
    }
}

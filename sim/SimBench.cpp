/*
 * Serves a row of simulated receivers one after another on a pseudo-terminal. Each turn builds a
 * fresh event log, boot loader and runner, runs them until the runner returns, records the
 * figures, and keeps the line silent for the gap; after the last receiver the silence lasts until
 * a stop or the time limit. The terminal and its link carry over between turns unless devices are
 * replugged, as do the start time and the acknowledgement still to be dropped. Standard output
 * gets the device path first and the summary last, while errors go to standard error.
 */
#include "sim/SimBench.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/SimBootLoader.h"
#include "sim/SimEventLog.h"
#include "sim/SimLink.h"
#include "sim/SimPty.h"
#include "sim/SimRunner.h"
#include "sim/SimTexts.h"

namespace {

// A receiver is switched off this long after the last block of its transfer.
constexpr std::chrono::milliseconds kReceiverDoneQuiet{500};
// While nobody holds the line, it is looked at this often (a hang-up is reported at every poll).
constexpr std::chrono::milliseconds kClosedLineCheck{10};

constexpr int kExitStopped = 0;
constexpr int kExitFailed = 1;

struct ServedReceiver {
    std::string board;
    std::uint64_t transfers = 0;  // that received blocks
    std::uint64_t blocksAcked = 0;
    bool completionSent = false;
    std::uint64_t probesAnswered = 0;
};

void PrintError(std::string_view text, const std::string& detail) {
    const std::string line =
        std::string(kSimProgramName) + ": " + std::string(text) + detail + "\n";
    std::fputs(line.c_str(), stderr);
}

// Reading takes the pending signal off the descriptor, so one signal is seen once here; a failed
// or short read counts as no stop.
bool StopRequested(int stopFd) {
    signalfd_siginfo signal{};
    return read(stopFd, &signal, sizeof signal) == sizeof signal;
}

// Waits `length` (for ever when empty) while the line is silent: what the program sends is read
// and dropped. False when a stop came.
bool SilentWait(int stopFd, CSimPty* pty, std::optional<std::chrono::milliseconds> length) {
    using Clock = std::chrono::steady_clock;
    // The end is fixed once on the steady clock, so wake-ups do not lengthen the wait and a change
    // of the system time does not shift it.
    const std::optional<Clock::time_point> end =
        length ? std::optional(Clock::now() + *length) : std::nullopt;
    bool hungUp = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (end && now >= *end) {
            return true;
        }
        int timeout = -1;
        if (end) {
            // Rounded up: with 0.4 ms to go, rounding down would give a timeout of 0 and the loop
            // would spin until the end.
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*end - now).count());
        }
        // The shorter time wins, so with 3 ms left the wait is 3 ms and not 10.
        if (hungUp) {
            timeout = timeout < 0 ? static_cast<int>(kClosedLineCheck.count())
                                  : std::min(timeout, static_cast<int>(kClosedLineCheck.count()));
        }
        pollfd watched[2] = {{stopFd, POLLIN, 0}, {pty ? pty->MasterFd() : -1, POLLIN, 0}};
        // A master whose other side is closed reports the hang-up at once on every poll, so it is
        // left out until the line is held again; the stop descriptor stays watched throughout.
        const nfds_t count = pty != nullptr && !hungUp ? 2 : 1;
        if (poll(watched, count, timeout) < 0 && errno != EINTR) {
            return true;
        }
        // Looked at before the line, so a program that keeps sending cannot hold up a stop.
        if ((watched[0].revents & POLLIN) != 0 && StopRequested(stopFd)) {
            return false;
        }
        if (count == 2 && watched[1].revents != 0) {
            std::uint8_t dropped[4096];
            const ssize_t taken = read(pty->MasterFd(), dropped, sizeof dropped);
            // On Linux, reading the master fails with EIO once nobody holds the other side open.
            hungUp = taken == 0 || (taken < 0 && errno == EIO);
        } else if (hungUp && pty != nullptr) {
            pollfd line{pty->MasterFd(), POLLIN, 0};
            // A zero timeout only asks for the present state; when the hang-up is gone, the next
            // round watches the line again.
            hungUp = poll(&line, 1, 0) >= 0 && (line.revents & POLLHUP) != 0;
        }
    }
}

std::string Summary(const std::vector<ServedReceiver>& served, SimStopReason reason) {
    std::string text = "receivers: " + std::to_string(served.size()) + "\n";
    for (std::size_t i = 0; i < served.size(); ++i) {
        const std::string prefix = "receiver." + std::to_string(i + 1) + ".";
        const ServedReceiver& receiver = served[i];
        text += prefix + "board: " + receiver.board + "\n";
        text += prefix + "transfers: " + std::to_string(receiver.transfers) + "\n";
        text += prefix + "blocks_acked: " + std::to_string(receiver.blocksAcked) + "\n";
        text += prefix + "completion_sent: " + (receiver.completionSent ? "yes" : "no") + "\n";
        text += prefix + "probes_answered: " + std::to_string(receiver.probesAnswered) + "\n";
    }
    text += std::string("exit: ") + (reason == SimStopReason::Time ? "time" : "signal") + "\n";
    return text;
}

// Transfers are counted, but the acknowledged blocks and the completion are overwritten each time,
// so they describe the last transfer with blocks: 10 acknowledged and then 7 gives transfers 2 and
// blocks_acked 7.
ServedReceiver Served(const std::string& board, const SimStats& stats) {
    ServedReceiver receiver;
    receiver.board = board;
    receiver.probesAnswered = stats.probesAnswered;
    for (const SimTransfer& transfer : stats.transfers) {
        if (transfer.blocks > 0) {
            ++receiver.transfers;
            receiver.blocksAcked = transfer.blocksAcked;
            receiver.completionSent = transfer.completionSent;
        }
    }
    return receiver;
}

}  // namespace

int RunSimBench(const SimOptions& options, int stopFd) {
    std::unique_ptr<CSimPty> pty;
    std::unique_ptr<CSimLink> link;
    // The terminal comes first because the link needs its path. The error is printed here, so
    // callers only have to choose the exit status.
    const auto plugIn = [&]() -> bool {
        try {
            pty = std::make_unique<CSimPty>();
        } catch (const std::system_error& failure) {
            PrintError(kSimErrorPty, failure.what());
            return false;
        }
        if (!options.linkPath.empty()) {
            try {
                link = std::make_unique<CSimLink>(options.linkPath, pty->SlavePath());
            } catch (const std::system_error& failure) {
                PrintError(kSimErrorLink, options.linkPath + ": " + failure.what());
                return false;
            }
        }
        return true;
    };
    // Takes things down in the reverse of the order they were made; an empty link, as without a
    // link path, is left as it is.
    const auto unplug = [&] {
        link.reset();
        pty.reset();
    };
    if (!plugIn()) {
        return kExitFailed;
    }
    std::fputs((pty->SlavePath() + "\n").c_str(), stdout);
    // Standard output is fully buffered when it goes to a pipe, so without the flush a program
    // waiting for the path would not get it.
    std::fflush(stdout);

    std::vector<ServedReceiver> served;
    SimStopReason reason = SimStopReason::ReceiverDone;
    int status = kExitStopped;
    // Holds the whole allowance throughout; what remains is worked out each time as this minus the
    // time since `started`.
    std::optional<std::chrono::milliseconds> left = options.exitAfter;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    // --drop-ack costs the first transfer of the whole bench that reaches the block, as it does
    // for one receiver: the receivers after it are updated whole.
    std::optional<std::uint64_t> dropAck = options.dropAck;
    for (std::uint64_t i = 0; i < options.receivers; ++i) {
        SimOptions receiverOptions = options;
        receiverOptions.dropAck = dropAck;
        if (!options.boards.empty()) {
            // The codes repeat when there are more receivers than boards: two codes and three
            // receivers give the first, the second and the first again.
            receiverOptions.boardText = options.boards[i % options.boards.size()];
        }
        if (options.exitAfter) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            // With 5000 ms allowed and 4200 spent this receiver gets 800; an overrun gives 0
            // rather than a negative time.
            receiverOptions.exitAfter = std::max(std::chrono::milliseconds(0), *left - spent);
        }
        // Built anew in each turn so that counters and once-only flags start fresh. The log comes
        // first because the other two are given it, and so it is destroyed last.
        CSimEventLog log(options.verbose);
        CSimBootLoader loader(receiverOptions, log);
        CSimRunner runner(receiverOptions, *pty, loader, log);
        runner.EndReceiverAfterQuiet(kReceiverDoneQuiet);
        try {
            reason = runner.Run(stopFd);
        } catch (const std::system_error& failure) {
            PrintError(kSimErrorLine, failure.what());
            status = kExitFailed;
            // Any reason but ReceiverDone ends the loop below; the failure itself is carried by
            // `status`.
            reason = SimStopReason::Signal;
        }
        // Recorded before the reason is looked at, so a receiver cut short by a stop or an error
        // still appears in the summary.
        served.push_back(Served(receiverOptions.boardText, loader.Stats()));
        for (const SimTransfer& transfer : loader.Stats().transfers) {
            if (transfer.acksDropped > 0) {
                dropAck.reset();
            }
        }
        if (reason != SimStopReason::ReceiverDone) {
            break;
        }
        // Switched off: with --replug its device goes with it.
        if (options.replug) {
            // With the terminal gone, the wait below gets a null pointer and watches only the stop
            // descriptor.
            unplug();
        }
        const bool last = i + 1 == options.receivers;
        std::optional<std::chrono::milliseconds> wait =
            last ? std::nullopt : std::optional(options.receiverGap);
        if (options.exitAfter) {
            const auto remaining = std::max(
                std::chrono::milliseconds(0),
                *left -
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
            // The limit also cuts the gap: a gap of 2000 ms with 500 ms remaining waits 500. After
            // the last receiver there is no gap, so the remaining time is the whole wait.
            wait = wait ? std::min(*wait, remaining) : remaining;
        }
        if (!SilentWait(stopFd, pty.get(), wait)) {
            reason = SimStopReason::Signal;
            break;
        }
        // This wait has no end of its own but the time limit, so coming back without a stop is
        // counted as time.
        if (last) {
            reason = SimStopReason::Time;
        }
        if (options.replug && !plugIn()) {
            status = kExitFailed;
            reason = SimStopReason::Signal;
            break;
        }
    }
    unplug();
    // The summary knows only time and signal, so every other reason is folded into signal.
    std::fputs(
        Summary(served, reason == SimStopReason::Time ? reason : SimStopReason::Signal).c_str(),
        stdout);
    std::fflush(stdout);
    return status;
}

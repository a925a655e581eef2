// velnor-receiver-sim: a simulated receiver boot loader on a pseudo-terminal. What it does and
// every option: sim/SimTexts.h (the --help text).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/SimBench.h"
#include "sim/SimBootLoader.h"
#include "sim/SimEventLog.h"
#include "sim/SimLink.h"
#include "sim/SimOptions.h"
#include "sim/SimPty.h"
#include "sim/SimRunner.h"
#include "sim/SimSummary.h"
#include "sim/SimTexts.h"
#include "version/Version.h"

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr unsigned long kPacedTimerSlackNs = 1;

void PrintError(std::string_view text, const std::string& detail = {}) {
    const std::string line =
        std::string(kSimProgramName) + ": " + std::string(text) + detail + "\n";
    std::fputs(line.c_str(), stderr);
}

void PrintOut(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// SIGINT and SIGTERM are taken from a signalfd that the event loop watches, so a stop ends the
// loop between two steps and the summary is always complete. Returns -1 on failure.
int OpenStopSignals() {
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        return -1;
    }
    // Output to a reader that went away must fail as a write, not end the simulator unsummarised.
    signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const SimCommandLine commandLine = ParseSimCommandLine(arguments);
    if (commandLine.help) {
        PrintOut(std::string(kSimHelp));
        return kExitStopped;
    }
    if (commandLine.version) {
        PrintOut(VelnorVersionLine(std::string(kSimProgramName)));
        return kExitStopped;
    }
    if (!commandLine.error.empty()) {
        PrintError(commandLine.error);
        PrintError(kSimTryHelp);
        return kExitUsage;
    }
    const SimOptions& options = commandLine.options;

    const int stopFd = OpenStopSignals();
    if (stopFd < 0) {
        PrintError(kSimErrorLine, std::system_category().message(errno));
        return kExitFailed;
    }
    if (options.receivers > 0) {
        const int benchStatus = RunSimBench(options, stopFd);
        close(stopFd);
        return benchStatus;
    }
    std::optional<CSimPty> pty;
    try {
        pty.emplace();
    } catch (const std::system_error& failure) {
        PrintError(kSimErrorPty, failure.what());
        return kExitFailed;
    }
    std::optional<CSimLink> link;
    if (!options.linkPath.empty()) {
        try {
            link.emplace(options.linkPath, pty->SlavePath());
        } catch (const std::system_error& failure) {
            PrintError(kSimErrorLink, failure.what());
            return kExitFailed;
        }
    }
    PrintOut(pty->SlavePath() + "\n");

    if (options.paceBaud != 0) {
        // Paced replies wait for deadlines a fraction of a millisecond apart; the default timer
        // slack (50 us) would make every one of them late.
        prctl(PR_SET_TIMERSLACK, kPacedTimerSlackNs, 0UL, 0UL, 0UL);
    }
    CSimEventLog log(options.verbose);
    CSimBootLoader loader(options, log);
    CSimRunner runner(options, *pty, loader, log);
    int status = kExitStopped;
    SimStopReason reason = SimStopReason::Signal;
    try {
        reason = runner.Run(stopFd);
    } catch (const std::system_error& failure) {
        // The line itself broke: still report and save what came before.
        PrintError(kSimErrorLine, failure.what());
        status = kExitFailed;
    }
    std::vector<std::string> saved;
    if (!options.savePrefix.empty()) {
        try {
            saved = SaveSimData(options.savePrefix, loader.ReceivedData(), options.pxaSize,
                                options.fpgaSize);
        } catch (const std::system_error& failure) {
            PrintError(kSimErrorSave, failure.what());
            status = kExitFailed;
        }
    }
    PrintOut(FormatSimSummary(
        SimSummaryInput{loader.Stats(), runner.Counts(), runner.GarbageBytes(), saved, reason}));
    close(stopFd);
    return status;
}

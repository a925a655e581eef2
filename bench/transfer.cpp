// Whole updates through the engine and a real CSerialPort against velnor-receiver-sim over a
// pseudo-terminal. Prints, for board 1903 (615 blocks) and a dual-mode update (11,394 blocks):
//   - with an instantly answering receiver: total time, blocks per second, µs per block;
//   - with the receiver pacing the line at 115200 baud: measured time / pure wire time of all
//     frames both ways. A virtual machine's wake-up times drift from minute to minute, so the
//     paced update runs several times and the median counts; the lowest and highest are shown
//     beside it.
// The transfer is timed from the first block command to the end of the update, so the 300 ms
// probe ticks before it do not count.
//
//   transfer [--skip-paced-dual] [--paced-dual-runs N]
//
// Board 1903 runs paced 5 times (about 8 s each), dual mode once unless told otherwise (about
// 2.5 minutes a run).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serial/PortMap.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kPacedBaud = 115200;
constexpr double kBitsPerByte = 10.0;  // start bit, 8 data bits, stop bit
constexpr double kBlockFrameBytes = 142;
constexpr double kAckFrameBytes = 9;
constexpr double kCompletionFrameBytes = 9;
constexpr std::chrono::minutes kRunDeadline{10};
constexpr int kPacedRunsBoard = 5;

struct Run {
    const char* name;
    const char* board;
    std::size_t blocks;
    bool dual;
};

struct Result {
    bool completed = false;
    double seconds = 0;
};

Result RunUpdate(const Run& run, std::uint32_t paceBaud) {
    std::vector<std::string> options{"--board", run.board};
    if (paceBaud != 0) {
        options.push_back("--pace");
        options.push_back(std::to_string(paceBaud));
    }
    CSimProcess sim(options);
    CPortMap::Process().SetConfigured({{1, sim.DevicePath()}});
    SessionOptions session;
    session.portNumber = 1;
    session.probePorts = false;
    CHeadlessFrontEnd ui(session);
    if (!ui.WaitForConnection(30s)) {
        std::fprintf(stderr, "cannot open the simulated receiver at %s\n",
                     sim.DevicePath().c_str());
        return {};
    }
    ui.Session().Update();
    // The first block has gone out once the opening "Address: 0" line is there.
    if (!ui.RunUntil([&] { return ui.BlocksSent() >= 1; }, 30s)) {
        return {};
    }
    const Clock::time_point start = Clock::now();
    const bool done = ui.RunUntil([&] { return !ui.MessageBoxes().empty(); }, kRunDeadline);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {done, seconds};
}

double WireSeconds(const Run& run, std::uint32_t baud) {
    double bytes = static_cast<double>(run.blocks) * (kBlockFrameBytes + kAckFrameBytes);
    if (run.dual) {
        bytes += kCompletionFrameBytes;
    }
    return bytes * kBitsPerByte / baud;
}

struct Arguments {
    bool skipPacedDual = false;
    int pacedDualRuns = 1;
    bool valid = true;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--skip-paced-dual") {
            arguments.skipPacedDual = true;
        } else if (argument == "--paced-dual-runs" && i + 1 < argc) {
            arguments.pacedDualRuns = std::atoi(argv[++i]);
            arguments.valid = arguments.pacedDualRuns > 0;
        } else {
            arguments.valid = false;
        }
    }
    return arguments;
}

// The paced update `count` times; false when one did not complete.
bool PrintPacedRuns(const Run& run, int count) {
    const double wire = WireSeconds(run, kPacedBaud);
    std::vector<double> seconds;
    for (int i = 0; i < count; ++i) {
        const Result result = RunUpdate(run, kPacedBaud);
        if (!result.completed) {
            std::printf("%-16s did not complete\n", run.name);
            return false;
        }
        seconds.push_back(result.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    // For an even count the upper of the two middle runs, so the figure is one that was measured.
    const double median = seconds[seconds.size() / 2];
    std::printf("%-16s %5zu %10.3f %10.3f %8.4f %8.4f %8.4f\n", run.name, seconds.size(), median,
                wire, median / wire, seconds.front() / wire, seconds.back() / wire);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = ParseArguments(argc, argv);
    if (!arguments.valid) {
        std::fprintf(stderr, "usage: transfer [--skip-paced-dual] [--paced-dual-runs N]\n");
        return 2;
    }
    const Run runs[] = {{"board 1903", "1903", 615, false},
                        {"dual mode 1300", "1300", 11394, true}};

    std::printf("%-16s %10s %12s %12s\n", "instant receiver", "total s", "blocks/s", "us/block");
    for (const Run& run : runs) {
        const Result result = RunUpdate(run, 0);
        if (!result.completed) {
            std::printf("%-16s did not complete\n", run.name);
            return 1;
        }
        std::printf("%-16s %10.3f %12.0f %12.1f\n", run.name, result.seconds,
                    static_cast<double>(run.blocks) / result.seconds,
                    result.seconds * 1e6 / static_cast<double>(run.blocks));
    }

    std::printf("\n%-16s %5s %10s %10s %8s %8s %8s\n", "paced 115200", "runs", "median s", "wire s",
                "ratio", "lowest", "highest");
    for (const Run& run : runs) {
        if (run.dual && arguments.skipPacedDual) {
            continue;
        }
        if (!PrintPacedRuns(run, run.dual ? arguments.pacedDualRuns : kPacedRunsBoard)) {
            return 1;
        }
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of this process: %ld KiB\n", usage.ru_maxrss);
    return 0;
}

// Whole updates through the engine and a real CSerialPort against velnor-receiver-sim over a
// pseudo-terminal. Prints, for board 1903 (615 blocks) and a dual-mode update (11,394 blocks):
//   - with an instantly answering receiver: total time, blocks per second, µs per block;
//   - with the receiver pacing the line at 115200 baud: measured time / pure wire time of all
//     frames both ways.
// The transfer is timed from the first block command to the end of the update, so the 300 ms
// probe ticks before it do not count.
//
//   transfer [--skip-paced-dual]     (the paced dual-mode run takes about 2.5 minutes)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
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
    CHeadlessFrontEnd ui;
    ui.Frame().portNumber = 1;
    ui.Frame().ConnectPort();
    if (!ui.Frame().IsConnected()) {
        std::fprintf(stderr, "cannot open the simulated receiver at %s\n",
                     sim.DevicePath().c_str());
        return {};
    }
    ui.View().OnFirmwareUpdate();
    // The first block has gone out once the opening "Address: 0" line is there.
    if (!ui.RunUntil([&] { return !ui.Lines().empty() && ui.Lines().back() == "Address: 0"; },
                     30s)) {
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

}  // namespace

int main(int argc, char** argv) {
    const bool skipPacedDual = argc > 1 && std::string(argv[1]) == "--skip-paced-dual";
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

    std::printf("\n%-16s %10s %12s %12s\n", "paced 115200", "total s", "wire s", "ratio");
    for (const Run& run : runs) {
        if (run.dual && skipPacedDual) {
            continue;
        }
        const Result result = RunUpdate(run, kPacedBaud);
        if (!result.completed) {
            std::printf("%-16s did not complete\n", run.name);
            return 1;
        }
        const double wire = WireSeconds(run, kPacedBaud);
        std::printf("%-16s %10.3f %12.3f %12.4f\n", run.name, result.seconds, wire,
                    result.seconds / wire);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of this process: %ld KiB\n", usage.ru_maxrss);
    return 0;
}

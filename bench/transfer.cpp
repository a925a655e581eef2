// Whole updates through the engine and a real CSerialPort (the session without a window) against
// velnor-receiver-sim over a pseudo-terminal, each figure beside the floor: the bare
// stop-and-wait sender of FloorSender.h, run in the same minutes against the same simulated
// receiver. For board 1903 (615 blocks) and a dual-mode update (11,394 blocks) it prints:
//   - with an instantly answering receiver: µs per block of the floor and of the session, and
//     their ratio;
//   - with the receiver pacing the line at 115200 baud: the seconds of each, their ratio, and
//     each against the pure wire time of all frames both ways.
// Floor and session take turns, run after run, and every figure is the median of its runs: a
// virtual machine's wake-up times drift from minute to minute. The lowest and highest ratio of a
// turn's pair are shown beside the median. A transfer is timed from the engine's first block
// command (its 20 ms pause before the block included; the floor waits the same pause) to the end
// of the update, so the probing before it does not count.
//
//   transfer [--runs N] [--paced-runs N] [--skip-paced-dual] [--paced-dual-runs N] [--skip-paced]
//
// Defaults: 11 turns with an instant receiver (a few seconds), 5 paced turns of board 1903 (about
// 17 s a turn), 1 paced dual-mode turn (about 5 minutes).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FloorSender.h"
#include "Median.h"
#include "SimTransfersCheck.h"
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

struct Case {
    const char* name;
    const char* board;
    std::size_t blocks;
    bool dual;
};

struct Result {
    bool completed = false;
    double seconds = 0;
};

// One update through the session, against the simulator at `devicePath`.
Result RunSession(const std::string& devicePath) {
    SessionOptions options;
    options.portMap.SetConfigured({{1, devicePath}});
    options.portNumber = 1;
    options.probePorts = false;
    CHeadlessFrontEnd ui(options);
    if (!ui.WaitForConnection(30s) || !ui.Connected()) {
        std::fprintf(stderr, "cannot open the simulated receiver at %s\n", devicePath.c_str());
        return {};
    }
    ui.Session().Update();
    // The engine issues the first block (and waits its pause) once the board code is in.
    if (!ui.RunUntil([&] { return ui.BlocksSent() >= 1; }, 30s)) {
        return {};
    }
    const Clock::time_point start = Clock::now();
    const bool done = ui.RunUntil([&] { return !ui.MessageBoxes().empty(); }, kRunDeadline);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {done, seconds};
}

Result RunFloor(const std::string& devicePath) {
    const FloorRun run = RunFloorSender(devicePath, kRunDeadline);
    if (!run.completed) {
        std::fprintf(stderr, "floor sender: %s\n", run.error.c_str());
    }
    return {run.completed, run.seconds};
}

double WireSeconds(const Case& run, std::uint32_t baud) {
    double bytes = static_cast<double>(run.blocks) * (kBlockFrameBytes + kAckFrameBytes);
    if (run.dual) {
        bytes += kCompletionFrameBytes;
    }
    return bytes * kBitsPerByte / baud;
}

struct Turns {
    std::vector<double> floor;
    std::vector<double> session;
    std::vector<double> ratios;  // session / floor of each turn
    std::string check;           // what the simulator saw
    bool completed = true;
    // Per turn, the receiver's median time from writing an acknowledgement to the first byte
    // of the next block (µs), as the simulator measured it.
    std::vector<double> floorTurnaround;
    std::vector<double> sessionTurnaround;
};

// The simulator's turnaround figure of its transfer `index` (from 1); none when it has none.
std::optional<double> Turnaround(const std::map<std::string, std::string>& summary, int index) {
    const auto found = summary.find("transfer." + std::to_string(index) + ".block_turnaround_us");
    if (found == summary.end() || found->second == "none") {
        return std::nullopt;
    }
    return std::strtod(found->second.c_str(), nullptr);
}

// `count` turns of floor then session against one simulator.
Turns RunTurns(const Case& run, std::uint32_t paceBaud, int count) {
    std::vector<std::string> options{"--board", run.board};
    if (paceBaud != 0) {
        options.push_back("--pace");
        options.push_back(std::to_string(paceBaud));
    }
    CSimProcess sim(options);
    Turns turns;
    for (int i = 0; i < count && turns.completed; ++i) {
        const Result floor = RunFloor(sim.DevicePath());
        const Result session = RunSession(sim.DevicePath());
        turns.completed = floor.completed && session.completed;
        turns.floor.push_back(floor.seconds);
        turns.session.push_back(session.seconds);
        turns.ratios.push_back(session.seconds / floor.seconds);
    }
    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    turns.check = CheckSimTransfers(summary);
    // Floor and session take turns: the floor's transfers are the odd ones.
    for (int i = 0; i < static_cast<int>(turns.floor.size()); ++i) {
        const auto floor = Turnaround(summary, 2 * i + 1);
        const auto session = Turnaround(summary, 2 * i + 2);
        if (floor && session) {
            turns.floorTurnaround.push_back(*floor);
            turns.sessionTurnaround.push_back(*session);
        }
    }
    return turns;
}

struct Arguments {
    int runs = 11;
    int pacedRuns = 5;
    bool skipPacedDual = false;
    bool skipPaced = false;
    int pacedDualRuns = 1;
    bool valid = true;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    const auto count = [&](int& i, int& into) {
        if (i + 1 >= argc) {
            return false;
        }
        into = std::atoi(argv[++i]);
        return into > 0;
    };
    for (int i = 1; i < argc && arguments.valid; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--skip-paced-dual") {
            arguments.skipPacedDual = true;
        } else if (argument == "--skip-paced") {
            arguments.skipPaced = true;
        } else if (argument == "--runs") {
            arguments.valid = count(i, arguments.runs);
        } else if (argument == "--paced-runs") {
            arguments.valid = count(i, arguments.pacedRuns);
        } else if (argument == "--paced-dual-runs") {
            arguments.valid = count(i, arguments.pacedDualRuns);
        } else {
            arguments.valid = false;
        }
    }
    return arguments;
}

void PrintCheck(const Turns& turns) {
    std::printf("  simulator: %s\n", turns.check.c_str());
    if (!turns.floorTurnaround.empty()) {
        const double floor = Median(turns.floorTurnaround);
        const double session = Median(turns.sessionTurnaround);
        std::printf(
            "  as the receiver sees it, acknowledgement to next block: floor %.1f us, "
            "session %.1f us, ratio %.3f\n",
            floor, session, session / floor);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Line by line, so that a long run shows its figures as they come, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Arguments arguments = ParseArguments(argc, argv);
    if (!arguments.valid) {
        std::fprintf(stderr,
                     "usage: transfer [--runs N] [--paced-runs N] [--skip-paced-dual] "
                     "[--paced-dual-runs N] [--skip-paced]\n");
        return 2;
    }
    const Case cases[] = {{"board 1903", "1903", 615, false},
                          {"dual mode 1300", "1300", 11394, true}};

    std::printf("instant receiver, median of %d turns\n", arguments.runs);
    std::printf("%-16s %14s %14s %8s %8s %8s\n", "", "floor us/blk", "session us/blk", "ratio",
                "lowest", "highest");
    for (const Case& run : cases) {
        const Turns turns = RunTurns(run, 0, arguments.runs);
        if (!turns.completed) {
            std::printf("%-16s did not complete\n", run.name);
            return 1;
        }
        const double blocks = static_cast<double>(run.blocks);
        const double floor = Median(turns.floor) * 1e6 / blocks;
        const double session = Median(turns.session) * 1e6 / blocks;
        std::printf("%-16s %14.1f %14.1f %8.3f %8.3f %8.3f\n", run.name, floor, session,
                    session / floor, *std::min_element(turns.ratios.begin(), turns.ratios.end()),
                    *std::max_element(turns.ratios.begin(), turns.ratios.end()));
        PrintCheck(turns);
    }

    if (arguments.skipPaced) {
        return 0;
    }
    std::printf("\npaced at %u baud, medians\n", kPacedBaud);
    std::printf("%-16s %5s %9s %9s %9s %8s %8s %8s %8s %8s\n", "", "turns", "wire s", "floor s",
                "session s", "ratio", "lowest", "highest", "floor/w", "sess/w");
    for (const Case& run : cases) {
        if (run.dual && arguments.skipPacedDual) {
            continue;
        }
        const int count = run.dual ? arguments.pacedDualRuns : arguments.pacedRuns;
        const Turns turns = RunTurns(run, kPacedBaud, count);
        if (!turns.completed) {
            std::printf("%-16s did not complete\n", run.name);
            return 1;
        }
        const double wire = WireSeconds(run, kPacedBaud);
        const double floor = Median(turns.floor);
        const double session = Median(turns.session);
        std::printf("%-16s %5d %9.3f %9.3f %9.3f %8.4f %8.4f %8.4f %8.4f %8.4f\n", run.name, count,
                    wire, floor, session, session / floor,
                    *std::min_element(turns.ratios.begin(), turns.ratios.end()),
                    *std::max_element(turns.ratios.begin(), turns.ratios.end()), floor / wire,
                    session / wire);
        PrintCheck(turns);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of this process: %ld KiB\n", usage.ru_maxrss);
    return 0;
}

// velnor with eight simulated receivers at once, each on a line paced at 115200 baud (board
// 1903, image H): the whole run's time against the slowest port updated alone, and each port's
// transfer against the floor, the bare stop-and-wait sender of FloorSender.h, run against the
// same simulated receivers in the same minutes. A figure, not a test: nothing is asserted. Runs
// in about two and a half minutes.
//
// velnor runs as a child process, as a script would, with --json; each event line is stamped
// as it arrives, and a port's transfer is timed from its "identified" event (the engine then
// issues the first block after its 20 ms pause) to its "completed" event, as the floor is timed
// from the board code to the last acknowledgement.
//
// Usage: cli_ports [PORTS]   (default 8)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FloorSender.h"
#include "Median.h"
#include "SimTransfersCheck.h"
#include "VelnorProcess.h"
#include "sim/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRunDeadline{600'000};

struct PortTiming {
    Clock::time_point identified{};
    Clock::time_point completed{};
    bool done = false;
    double Transfer() const {
        return std::chrono::duration<double>(completed - identified).count();
    }
};

struct Timing {
    double wallSeconds = 0;
    int status = -1;
    std::map<std::string, PortTiming> ports;  // by port name
};

// The text of a JSON string field, `"name":"value"`; empty when absent.
std::string Field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + key.size();
    return line.substr(begin, line.find('"', begin) - begin);
}

// Runs `velnor update --json` on the given COM numbers, stamping every event line on arrival.
Timing RunUpdate(const std::filesystem::path& config, const std::vector<int>& ports) {
    std::vector<std::string> arguments{"update", "--json"};
    for (const int port : ports) {
        arguments.push_back("COM" + std::to_string(port));
    }
    Timing timing;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return timing;
    }
    // Its prompts ("switch the receiver off and on") are for an operator; a failure is in the
    // JSON summary, which is printed below.
    pid_t pid = -1;
    const Clock::time_point start = Clock::now();
    try {
        pid = SpawnVelnor(arguments, {{"XDG_CONFIG_HOME", config.string()}}, out[1], -1);
    } catch (const std::exception& error) {
        close(out[0]);
        close(out[1]);
        std::fprintf(stderr, "%s\n", error.what());
        return timing;
    }
    close(out[1]);
    std::string pending;
    std::string summary;
    const Clock::time_point deadline = start + kRunDeadline;
    for (;;) {
        pollfd entry{out[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        const Clock::time_point now = Clock::now();
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string event = Field(line, "event");
            PortTiming& port = timing.ports[Field(line, "port")];
            if (event == "identified") {
                port.identified = now;
            } else if (event == "completed") {
                port.completed = now;
                port.done = true;
            } else if (event == "summary") {
                summary = line;
            }
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    timing.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    timing.ports.erase("");  // the summary's port is null
    if (timing.status != 0) {
        std::fprintf(stderr, "velnor ended with %d: %s\n", timing.status, summary.c_str());
    }
    return timing;
}

std::string PortName(int port) {
    return "COM" + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
    // Line by line, so that a long run shows its figures as they come, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int portCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("velnor-cli-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);

    std::vector<std::unique_ptr<CSimProcess>> sims;
    {
        std::ofstream conf(config / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\n";
        for (int i = 1; i <= portCount; ++i) {
            sims.push_back(std::make_unique<CSimProcess>(
                std::vector<std::string>{"--board", "1903", "--pace", "115200"}));
            conf << PortName(i) << "=" << sims.back()->DevicePath() << "\n";
        }
    }
    std::vector<int> all;
    for (int i = 1; i <= portCount; ++i) {
        all.push_back(i);
    }

    std::printf("velnor update, board 1903 (image H, 615 blocks), lines paced at 115200 baud\n");
    std::printf("  each port alone, then the floor sender on the same simulated receiver:\n");
    std::vector<double> alone;
    std::vector<double> aloneTransfers;
    std::vector<double> floors;
    for (const int port : all) {
        Timing timing = RunUpdate(config, {port});
        const PortTiming& own = timing.ports[PortName(port)];
        alone.push_back(timing.wallSeconds);
        aloneTransfers.push_back(own.done ? own.Transfer() : 0.0);
        const FloorRun floor =
            RunFloorSender(sims[static_cast<std::size_t>(port - 1)]->DevicePath(), kRunDeadline);
        if (!floor.completed) {
            std::fprintf(stderr, "floor sender on %s: %s\n", PortName(port).c_str(),
                         floor.error.c_str());
        }
        floors.push_back(floor.seconds);
        std::printf("  %-6s alone: %6.2f s (run), transfer %6.3f s; floor %6.3f s\n",
                    PortName(port).c_str(), timing.wallSeconds, aloneTransfers.back(),
                    floor.seconds);
    }
    const double floor = Median(floors);

    const Timing together = RunUpdate(config, all);
    const double slowestAlone = *std::max_element(alone.begin(), alone.end());
    std::printf("  %d ports at once: %6.2f s (run), exit status %d\n", portCount,
                together.wallSeconds, together.status);
    std::printf("  floor (median of %zu): %.3f s\n", floors.size(), floor);
    std::printf("  %-6s %12s %12s %12s %12s\n", "port", "alone s", "at once s", "alone/fl",
                "at once/fl");
    double worst = 0;
    for (const int port : all) {
        const auto found = together.ports.find(PortName(port));
        const double atOnce =
            found != together.ports.end() && found->second.done ? found->second.Transfer() : 0.0;
        const double ownAlone = aloneTransfers[static_cast<std::size_t>(port - 1)];
        worst = std::max(worst, atOnce / floor);
        std::printf("  %-6s %12.3f %12.3f %12.4f %12.4f\n", PortName(port).c_str(), ownAlone,
                    atOnce, ownAlone / floor, atOnce / floor);
    }
    std::printf("  slowest port alone (run): %6.2f s\n", slowestAlone);
    std::printf("  whole run / slowest alone: %.3f\n", together.wallSeconds / slowestAlone);
    std::printf("  highest port at once / floor: %.4f\n", worst);

    for (std::size_t i = 0; i < sims.size(); ++i) {
        std::printf("  simulator %s: %s\n", PortName(static_cast<int>(i + 1)).c_str(),
                    CheckSimTransfers(CSimProcess::ParseSummary(sims[i]->Stop())).c_str());
    }
    sims.clear();
    std::filesystem::remove_all(config);
    return 0;
}

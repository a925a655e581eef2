// velnor with eight simulated receivers at once, each on a line paced at 115200 baud (board
// 1903, image H): the whole run's time against the slowest port updated alone. A figure, not a
// test: nothing is asserted. Runs in about a minute and a half.
//
// Usage: cli_ports [PORTS]   (default 8)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VelnorProcess.h"
#include "sim/SimProcess.h"

namespace {

constexpr std::chrono::milliseconds kRunDeadline{600'000};

struct Timing {
    double wallSeconds = 0;
    int status = -1;
    std::vector<double> portSeconds;  // from the summary table
};

// Runs `velnor update --quiet` on the given COM numbers; reads each port's seconds off the table.
Timing RunUpdate(const std::filesystem::path& config, const std::vector<int>& ports) {
    std::vector<std::string> arguments{"update", "--quiet"};
    for (const int port : ports) {
        arguments.push_back("COM" + std::to_string(port));
    }
    const auto start = std::chrono::steady_clock::now();
    const VelnorRun run =
        RunVelnor(arguments, {{"XDG_CONFIG_HOME", config.string()}}, kRunDeadline);
    Timing timing;
    timing.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.status = run.status;
    std::istringstream table(run.output);
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string port, device, board, image, blocks;
        double seconds = 0;
        fields >> port >> device >> board >> image >> blocks >> seconds;
        timing.portSeconds.push_back(seconds);
    }
    if (run.status != 0) {
        std::fprintf(stderr, "velnor ended with %d:\n%s%s", run.status, run.output.c_str(),
                     run.errors.c_str());
    }
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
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
            conf << "COM" << i << "=" << sims.back()->DevicePath() << "\n";
        }
    }
    std::vector<int> all;
    for (int i = 1; i <= portCount; ++i) {
        all.push_back(i);
    }

    std::printf("velnor update, board 1903 (image H, 615 blocks), lines paced at 115200 baud\n");
    std::vector<double> alone;
    for (const int port : all) {
        const Timing timing = RunUpdate(config, {port});
        alone.push_back(timing.wallSeconds);
        std::printf("  COM%-3d alone:        %6.2f s (run), %6.2f s (port)\n", port,
                    timing.wallSeconds, timing.portSeconds.empty() ? 0.0 : timing.portSeconds[0]);
    }
    const Timing together = RunUpdate(config, all);
    const double slowestAlone = *std::max_element(alone.begin(), alone.end());
    const double slowestPort =
        together.portSeconds.empty()
            ? 0.0
            : *std::max_element(together.portSeconds.begin(), together.portSeconds.end());
    std::printf("  %d ports at once:   %6.2f s (run), slowest port %6.2f s, exit status %d\n",
                portCount, together.wallSeconds, slowestPort, together.status);
    std::printf("  slowest port alone: %6.2f s\n", slowestAlone);
    std::printf("  whole run / slowest alone: %.2f\n", together.wallSeconds / slowestAlone);

    sims.clear();
    std::filesystem::remove_all(config);
    return 0;
}

// velnor station's figures, run as a child process as an operator would run it:
//  - soak: 4 ports x 10 receivers, two ports whose device stays (RS-232) and two whose
//    receivers each bring their own device (USB re-plug), every update recorded in a --log
//    file; the station's resident memory and open descriptors after each port's first receiver
//    and after the last, and whether every receiver was recorded once as completed.
//  - idle: a station probing 8 ports where no receiver ever answers; its processor time per
//    second of wall time (a share of one core) over a measured stretch.
// Figures, not tests: nothing is asserted. Runs in about 80 s.
//
// Usage: station_figures [soak|idle]   (default both)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VelnorProcess.h"
#include "sim/SimProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSoakPorts = 4;
constexpr int kSoakReceivers = 10;
constexpr int kIdlePorts = 8;
constexpr std::chrono::seconds kIdleWarmUp{2};
constexpr std::chrono::seconds kIdleMeasured{20};
constexpr std::chrono::seconds kSoakDeadline{300};
// The receivers' gap is long enough that every port is between two receivers (a stable port open
// and probing, a re-plugged one waiting for its device) when the figures are taken: the same
// state after the first receivers as after the last.
constexpr std::chrono::milliseconds kSoakGap{4000};
constexpr std::chrono::milliseconds kSoakSettle{1500};

struct ProcessFigures {
    long rssKiB = 0;
    int descriptors = 0;
    double cpuSeconds = 0;
};

ProcessFigures Measure(pid_t pid) {
    ProcessFigures figures;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            figures.rssKiB = std::stol(line.substr(6));
        }
    }
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++figures.descriptors;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    // Fields 14 and 15 (utime, stime) count after the command name's closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stoull(field);
        }
    }
    figures.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return figures;
}

class CBench {
public:
    CBench() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-station-figures-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "dev");
    }
    ~CBench() {
        Stop();
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    std::string Link(int port) const {
        return (folder_ / "dev" / ("port" + std::to_string(port))).string();
    }

    void StartSim(std::vector<std::string> arguments, int port) {
        arguments.push_back("--link");
        arguments.push_back(Link(port));
        sims_.push_back(std::make_unique<CSimProcess>(arguments));
    }

    void StartStation(int ports) {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\n";
        std::vector<std::string> arguments{"station", "--log", LogPath()};
        for (int port = 1; port <= ports; ++port) {
            conf << "COM" << port << "=" << Link(port) << "\n";
            arguments.push_back("COM" + std::to_string(port));
        }
        conf.close();
        pid_ = SpawnVelnor(arguments, {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}},
                           -1, -1);
    }

    int Stop() {
        if (pid_ < 0) {
            return -1;
        }
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }
    std::string LogPath() const { return (folder_ / "station.jsonl").string(); }

    std::vector<std::string> Records() const {
        std::ifstream in(LogPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Waits until every port has at least `perPort` records; false at the deadline.
    bool WaitForRecords(int ports, int perPort, Clock::time_point deadline) const {
        while (Clock::now() < deadline) {
            std::vector<int> counts(static_cast<std::size_t>(ports) + 1, 0);
            for (const std::string& record : Records()) {
                const std::size_t at = record.find("\"port\":\"COM");
                if (at != std::string::npos) {
                    const int port = std::stoi(record.substr(at + 11));
                    if (port >= 1 && port <= ports) {
                        ++counts[static_cast<std::size_t>(port)];
                    }
                }
            }
            bool all = true;
            for (int port = 1; port <= ports; ++port) {
                all = all && counts[static_cast<std::size_t>(port)] >= perPort;
            }
            if (all) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
    pid_t pid_ = -1;
};

void Soak() {
    std::printf("soak: %d ports x %d receivers (COM1, COM2 stable; COM3, COM4 re-plugged)\n",
                kSoakPorts, kSoakReceivers);
    CBench bench;
    for (int port = 1; port <= kSoakPorts; ++port) {
        std::vector<std::string> arguments{"--receivers", std::to_string(kSoakReceivers),
                                           "--boards",    "1903,TM3A,19S5",
                                           "--gap-ms",    std::to_string(kSoakGap.count())};
        if (port > 2) {
            arguments.push_back("--replug");
        }
        bench.StartSim(arguments, port);
    }
    bench.StartStation(kSoakPorts);
    const Clock::time_point deadline = Clock::now() + kSoakDeadline;
    if (!bench.WaitForRecords(kSoakPorts, 1, deadline)) {
        std::printf("  the first receivers were not recorded in time\n");
        return;
    }
    std::this_thread::sleep_for(kSoakSettle);
    const ProcessFigures first = Measure(bench.Pid());
    std::printf("  after receiver  1 on every port: %ld KiB resident, %d descriptors\n",
                first.rssKiB, first.descriptors);
    // Every round in between too: a leak grows with the rounds, a settling allocator does not.
    bool allDone = true;
    ProcessFigures last = first;
    for (int round = 2; round <= kSoakReceivers && allDone; ++round) {
        allDone = bench.WaitForRecords(kSoakPorts, round, deadline);
        // The round's receivers have gone: the ports wait for the next ones.
        std::this_thread::sleep_for(kSoakSettle);
        last = Measure(bench.Pid());
        std::printf("  after receiver %2d on every port: %ld KiB resident, %d descriptors\n", round,
                    last.rssKiB, last.descriptors);
    }
    const int status = bench.Stop();
    const std::vector<std::string> records = bench.Records();
    int completed = 0;
    for (const std::string& record : records) {
        completed += record.find("\"result\":\"completed\"") != std::string::npos ? 1 : 0;
    }
    std::printf("  records: %zu (%d completed) of %d receivers%s; exit status %d\n", records.size(),
                completed, kSoakPorts * kSoakReceivers, allDone ? "" : " (deadline reached)",
                status);
    std::printf("  last against first: %+ld KiB resident, %+d descriptors\n",
                last.rssKiB - first.rssKiB, last.descriptors - first.descriptors);
}

void Idle() {
    std::printf("idle: a station probing %d ports, no receiver answering\n", kIdlePorts);
    CBench bench;
    for (int port = 1; port <= kIdlePorts; ++port) {
        bench.StartSim({"--board", "1903", "--ignore-probes", "4000000000"}, port);
    }
    bench.StartStation(kIdlePorts);
    std::this_thread::sleep_for(kIdleWarmUp);
    const ProcessFigures before = Measure(bench.Pid());
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(kIdleMeasured);
    const ProcessFigures after = Measure(bench.Pid());
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    bench.Stop();
    const double share = (after.cpuSeconds - before.cpuSeconds) / wall;
    std::printf("  %.2f s of processor time in %.1f s: %.2f %% of one core (target: under 1 %%)\n",
                after.cpuSeconds - before.cpuSeconds, wall, share * 100.0);
    std::printf("  %.0f probes a second in all (%d ports every 300 ms)\n", kIdlePorts / 0.3,
                kIdlePorts);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "both";
    if (which == "soak" || which == "both") {
        Soak();
    }
    if (which == "idle" || which == "both") {
        Idle();
    }
    return 0;
}

// Measures the serial port object over a pseudo-terminal:
//  (a) the CPU time an open, idle port costs, as a share of one core;
//  (b) round trips of a 142-byte frame answered by a 9-byte frame (a block command and its
//      acknowledgement), per second and in microseconds each. The port is read as a session
//      reads it: its owner's thread polls the device, pulls the input and takes it from the
//      ring.
// Prints the figures; asserts nothing.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "serial/transport/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::int32_t kCom = 1;
constexpr std::size_t kFrameLength = 142;
constexpr std::size_t kAnswerLength = 9;
constexpr auto kIdleSpan = 5s;
constexpr auto kRoundTripSpan = 3s;
constexpr auto kAnswerLimit = 2000ms;
constexpr int kEchoPollMilliseconds = 100;

// Takes everything the ring holds; returns how many bytes that was.
std::size_t TakeAll(CSerialPort& port) {
    std::size_t taken = 0;
    for (auto run = port.Received(); !run.empty(); run = port.Received()) {
        taken += run.size();
        port.Consume(run.size());
    }
    return taken;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// The far end of the line: answers every full frame with a short one.
void Echo(int master, const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> frame(kFrameLength);
    const std::vector<std::uint8_t> answer(kAnswerLength, 0x5A);
    std::size_t have = 0;
    while (!stop.load()) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, kEchoPollMilliseconds) <= 0) {
            continue;
        }
        const ssize_t got = read(master, frame.data() + have, kFrameLength - have);
        if (got <= 0) {
            continue;
        }
        have += static_cast<std::size_t>(got);
        if (have == kFrameLength) {
            have = 0;
            std::size_t sent = 0;
            while (sent < answer.size() && !stop.load()) {
                const ssize_t n = write(master, answer.data() + sent, answer.size() - sent);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                }
            }
        }
    }
}

}  // namespace

int main() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, slave, sizeof slave) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }

    double idleShare = 0;
    {
        CSerialPort port;
        if (!port.Open(kCom, slave, 115200, 'N', 8, 1, 512).opened || !port.StartWorkers()) {
            std::fprintf(stderr, "could not open the port\n");
            return 1;
        }
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        idleShare = (ProcessCpuSeconds() - cpuBefore) / Seconds(Clock::now() - start);
    }

    std::uint64_t roundTrips = 0;
    std::uint64_t lost = 0;
    double span = 0;
    {
        CSerialPort port;
        if (!port.Open(kCom, slave, 115200, 'N', 8, 1, 512).opened || !port.StartWorkers()) {
            std::fprintf(stderr, "could not open the port\n");
            return 1;
        }
        std::atomic<bool> stop{false};
        std::thread farEnd(Echo, master, std::cref(stop));
        std::vector<std::uint8_t> frame(kFrameLength);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<std::uint8_t>(i);
        }
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kRoundTripSpan) {
            port.SendBytes(frame.data(), static_cast<int>(frame.size()));
            std::size_t answered = 0;
            const Clock::time_point deadline = Clock::now() + kAnswerLimit;
            while (answered < kAnswerLength && Clock::now() < deadline) {
                pollfd entry{port.InputDescriptor(), POLLIN, 0};
                if (poll(&entry, 1, static_cast<int>(kAnswerLimit.count())) > 0) {
                    port.PullInput((entry.revents & (POLLHUP | POLLERR)) != 0);
                }
                answered += TakeAll(port);
            }
            if (answered < kAnswerLength) {
                ++lost;
                break;
            }
            ++roundTrips;
        }
        span = Seconds(Clock::now() - start);
        stop.store(true);
        farEnd.join();
    }
    close(master);

    std::printf("serial_link (pseudo-terminal, 115200 baud set, %u cores)\n",
                std::thread::hardware_concurrency());
    std::printf("| measure | figure |\n|---|---|\n");
    std::printf("| idle open port, process CPU over %.0f s | %.3f %% of one core |\n",
                Seconds(kIdleSpan), idleShare * 100.0);
    std::printf("| round trips (142-byte frame, 9-byte answer) | %.0f per second |\n",
                static_cast<double>(roundTrips) / span);
    std::printf("| mean round trip | %.1f us |\n",
                roundTrips > 0 ? span * 1e6 / static_cast<double>(roundTrips) : 0.0);
    if (lost > 0) {
        std::printf("| answers lost | %llu |\n", static_cast<unsigned long long>(lost));
    }
    return lost > 0 ? 1 : 0;
}

// Whole updates through a serial device server: velnor's session against the simulated
// receiver behind ser2net on 127.0.0.1 (RFC 2217), beside the same update on a local
// pseudo-terminal, in the same run, turn by turn. The receiver paces the line at 115200 baud,
// the speed in force during the blocks of board 19s5 (its probe goes at 9600, then the far port
// is switched). Each update is timed from its first block to its end; every figure is the median
// of its turns.
//
// It prints, for the local line and for ser2net with its default character delay and with
// `chardelay: false`: the seconds per update, the ratio to the local line, the time each block
// costs beyond the local line, and the speed commands the far port received per update (one
// at connect, one per change).
//
//   remote_update [--runs N]      (default 3 turns, about 10 s per update)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Median.h"
#include "Ser2NetProcess.h"
#include "serial/PortMap.h"
#include "serial/transport/Rfc2217Transport.h"
#include "serial/transport/TransportFactory.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kBoard = "19s5";
constexpr const char* kPaceBaud = "115200";
constexpr std::chrono::minutes kRunDeadline{5};

// An RFC 2217 transport that adds, when the session closes it, how often the far port's speed
// was set.
class CCountingTransport final : public ITransport {
public:
    CCountingTransport(const PortAddress& address, NetworkOptions network, int* speedCommands)
        : transport_(std::make_unique<CRfc2217Transport>(address, std::move(network))),
          speedCommands_(speedCommands) {}
    ~CCountingTransport() override { *speedCommands_ += transport_->SpeedCommandsSent(); }
    SerialOpenResult Open(std::int32_t portNumber, std::uint32_t baudRate, char parity,
                          int dataBits, int stopBits, int writeBufferSize) override {
        return transport_->Open(portNumber, baudRate, parity, dataBits, stopBits, writeBufferSize);
    }
    bool StartWorkers() override { return transport_->StartWorkers(); }
    int InputDescriptor() const override { return transport_->InputDescriptor(); }
    void PullInput(bool hangUpSeen) override { transport_->PullInput(hangUpSeen); }
    bool TakeDeviceLoss() override { return transport_->TakeDeviceLoss(); }
    void SendBytes(const std::uint8_t* bytes, int length) override {
        transport_->SendBytes(bytes, length);
    }
    std::span<const std::uint8_t> Received() const override { return transport_->Received(); }
    void Consume(std::size_t count) override { transport_->Consume(count); }
    std::optional<SpeedChangeFailure> SetBaudRate(std::uint32_t baudRate) override {
        return transport_->SetBaudRate(baudRate);
    }
    bool WaitUntilWritten(std::chrono::milliseconds limit) override {
        return transport_->WaitUntilWritten(limit);
    }

private:
    std::unique_ptr<CRfc2217Transport> transport_;
    int* speedCommands_;
};

enum class Way { Local, Ser2Net, Ser2NetNoCharDelay };

struct Run {
    bool completed = false;
    double seconds = 0;
    std::uint32_t blocks = 0;
    int speedCommands = 0;
};

Run UpdateOnce(Way way) {
    CSimProcess sim({"--board", kBoard, "--pace", kPaceBaud});
    std::unique_ptr<CSer2NetProcess> server;
    Run run;
    SessionOptions options;
    TransportMaker factory;
    if (way == Way::Local) {
        options.portMap.SetConfigured({{1, sim.DevicePath()}});
    } else {
        server = std::make_unique<CSer2NetProcess>(CSer2NetProcess::Options{
            CSer2NetProcess::Accepter::Rfc2217, sim.DevicePath(), "9600n81", way == Way::Ser2Net});
        options.portMap.SetConfigured({{1, server->Address()}});
        factory = [&run, &ports = options.portMap](std::int32_t portNumber, int stopDescriptor) {
            NetworkOptions network;
            network.stopDescriptor = stopDescriptor;
            return std::make_unique<CCountingTransport>(
                *PortAddress::Parse(*ports.DevicePath(portNumber)), network, &run.speedCommands);
        };
    }
    options.portNumber = 1;
    options.probePorts = false;
    {
        CHeadlessFrontEnd ui(options, factory);
        if (!ui.WaitForConnection(10s) || !ui.Connected()) {
            return run;
        }
        ui.Session().Update();
        if (!ui.RunUntil([&] { return ui.BlocksSent() >= 1; }, kRunDeadline)) {
            return run;
        }
        const Clock::time_point start = Clock::now();
        ui.RunUntil([&] { return !ui.Results().empty(); }, kRunDeadline);
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        run.completed = !ui.Results().empty() && ui.Results()[0].result == UpdateOutcome::Completed;
        run.blocks = ui.BlocksSent();
        ui.Stop();
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: remote_update [--runs N]\n");
            return 2;
        }
    }
    const Way ways[] = {Way::Local, Way::Ser2Net, Way::Ser2NetNoCharDelay};
    const char* names[] = {"local pseudo-terminal", "ser2net rfc2217 (defaults)",
                           "ser2net rfc2217 (chardelay: false)"};
    std::vector<double> seconds[3];
    int speedCommands[3] = {0, 0, 0};
    std::uint32_t blocks = 0;
    for (int turn = 0; turn < runs; ++turn) {
        for (int w = 0; w < 3; ++w) {
            const Run run = UpdateOnce(ways[w]);
            if (!run.completed) {
                std::fprintf(stderr, "remote_update: %s: the update did not complete\n", names[w]);
                return 1;
            }
            seconds[w].push_back(run.seconds);
            speedCommands[w] = run.speedCommands;
            blocks = run.blocks;
        }
    }
    const double local = Median(seconds[0]);
    std::printf("board %s, %u blocks, receiver paced at %s baud, median of %d turns\n", kBoard,
                blocks, kPaceBaud, runs);
    std::printf("%-36s %10s %8s %14s %14s\n", "way", "s/update", "ratio", "ms/block extra",
                "speed commands");
    for (int w = 0; w < 3; ++w) {
        const double median = Median(seconds[w]);
        const double extraPerBlock = blocks == 0 ? 0 : (median - local) * 1000.0 / blocks;
        std::printf("%-36s %10.3f %8.3f %14.3f %14s\n", names[w], median, median / local,
                    extraPerBlock, w == 0 ? "-" : std::to_string(speedCommands[w]).c_str());
    }
    return 0;
}

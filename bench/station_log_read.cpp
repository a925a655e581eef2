// The log a station reads when it starts (ReadStationHistory): how long it takes as the log
// grows, when every record names a port of its own (a --watch of /dev/serial/by-id names makes
// every USB receiver a port), and for a log larger than the bound (its counts come from the last
// 64 MiB, its receiver numbers from the whole of it). Figures, not tests: nothing is asserted.
//
// Usage: station_log_read [RECORDS...]   (default 20000 40000 80000, then the large log)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Median.h"
#include "station/StationHistory.h"
#include "station/StationRecord.h"

namespace {

constexpr int kRuns = 3;
constexpr std::uintmax_t kLargeLogBytes = 160ull * 1024 * 1024;
constexpr int kLargeLogPorts = 16;

// A record as a station writes it, of a by-id port numbered `port`.
std::string RecordLine(int port, std::uint64_t receiver) {
    StationRecord record;
    record.time = "2026-12-15T14:03:07.125Z";
    record.host = "bench-7";
    record.toolVersion = "6.5.2";
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A" +
                             std::to_string(100000 + port) + "-if00-port0";
    record.port = byId;
    record.receiver = receiver;
    record.device = {"/dev/ttyUSB" + std::to_string(port % 64), byId, "", ""};
    record.words = {"1903 V2.01", "BootVer: 1.2"};
    record.update.phase = PortPhase::Completed;
    record.update.boardCode = "1903";
    record.update.identity = UpdateIdentity{"1903", false, "PV8", 'H', 9600, 615, 79335};
    record.update.block = 615;
    record.seconds = 9.412;
    return FormatStationRecord(record) + "\n";
}

struct Figures {
    double seconds = 0;
    StationHistory history;
};

Figures TimeRead(const std::filesystem::path& path) {
    std::vector<double> seconds;
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        figures.history = ReadStationHistory(path.string());
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    figures.seconds = Median(seconds);
    return figures;
}

void Report(const char* what, std::uint64_t records, const std::filesystem::path& path,
            const Figures& figures) {
    const double mib = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::printf("%-24s %9llu records %6.1f MiB  %8.3f s  %7.2f us/record  ports %zu+%zu%s\n",
                what, static_cast<unsigned long long>(records), mib, figures.seconds,
                figures.seconds * 1e6 / static_cast<double>(records), figures.history.ports.size(),
                figures.history.earlierReceivers.size(),
                figures.history.cutShort ? "  (counted: the last 64 MiB)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint64_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    if (sizes.empty()) {
        sizes = {20000, 40000, 80000};
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("velnor-log-read-" + std::to_string(getpid()) + ".jsonl");
    std::printf("the median of %d reads; ports: rows counted + ports named only before the bound\n",
                kRuns);
    for (const std::uint64_t records : sizes) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (std::uint64_t i = 0; i < records; ++i) {
                out << RecordLine(static_cast<int>(i), 1);
            }
        }
        Report("a port per record", records, path, TimeRead(path));
    }
    std::uint64_t records = 0;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::uintmax_t bytes = 0;
        while (bytes < kLargeLogBytes) {
            const std::string line = RecordLine(static_cast<int>(records % kLargeLogPorts),
                                                records / kLargeLogPorts + 1);
            out << line;
            bytes += line.size();
            ++records;
        }
    }
    Report("a log over the bound", records, path, TimeRead(path));
    std::filesystem::remove(path);
    return 0;
}

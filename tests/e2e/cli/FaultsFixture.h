#pragma once
// What the fault tests share: the fixture (a temporary settings folder, simulated receivers
// mapped in its Ports group) and the readers of velnor's output.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "VelnorProcess.h"
#include "sim/SimProcess.h"

extern char** environ;

using namespace std::chrono_literals;

// Bounds that only stop a broken run from hanging the suite.
constexpr std::chrono::milliseconds kShortRunDeadline = 30s;

inline std::vector<JsonValue> JsonLines(const std::string& output) {
    std::vector<JsonValue> events;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        try {
            events.push_back(ParseJson(line));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
        }
    }
    return events;
}

// The one port's entry of the summary line.
inline JsonValue SummaryEntry(const std::string& output) {
    const std::vector<JsonValue> events = JsonLines(output);
    if (events.empty() || events.back()["event"].String() != "summary" ||
        events.back()["ports"].Items().empty()) {
        ADD_FAILURE() << "no summary in:\n" << output;
        return {};
    }
    return events.back()["ports"].Items().front();
}

inline bool HasTerminalControl(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            return true;
        }
    }
    return false;
}

class FaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-faults-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        WritePorts({{1, (folder_ / "no-device").string()}});
    }
    void TearDown() override {
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    // One simulated receiver per entry, mapped as COM1, COM2, ...
    void StartReceivers(const std::vector<std::vector<std::string>>& options) {
        std::map<int, std::string> ports;
        for (std::size_t i = 0; i < options.size(); ++i) {
            sims_.push_back(std::make_unique<CSimProcess>(options[i]));
            ports[static_cast<int>(i) + 1] = sims_.back()->DevicePath();
        }
        WritePorts(ports);
    }

    void WritePorts(const std::map<int, std::string>& ports, const std::string& extra = {}) {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << extra << "[Ports]\n";
        for (const auto& [number, path] : ports) {
            conf << "COM" << number << "=" << path << "\n";
        }
    }

    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}};
    }

    VelnorRun Run(std::vector<std::string> arguments,
                  std::chrono::milliseconds deadline = kShortRunDeadline) {
        return RunVelnor(std::move(arguments), Environment(), deadline);
    }

    std::map<std::string, std::string> StopReceiver(std::size_t index) {
        return CSimProcess::ParseSummary(sims_[index]->Stop());
    }

    std::filesystem::path CopyFirmware() {
        const std::filesystem::path built =
            std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path().parent_path() /
            "firmware";
        const std::filesystem::path copy = folder_ / "firmware";
        std::filesystem::remove_all(copy);
        std::filesystem::copy(built, copy);
        return copy;
    }

    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
};

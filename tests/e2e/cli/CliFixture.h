#pragma once
// What the end-to-end tests of velnor share: the fixture (a temporary settings folder whose Ports
// group maps simulated receivers as COM1, COM2, ...) and the readers of velnor's output.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "PseudoTerminal.h"
#include "VelnorProcess.h"
#include "sim/SimProcess.h"

using namespace std::chrono_literals;

// Bounds that only stop a broken run from hanging the suite.
constexpr std::chrono::milliseconds kRunDeadline = 120s;
constexpr std::chrono::milliseconds kShortRunDeadline = 20s;

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path BuiltFirmware() {
    return std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path().parent_path() /
           "firmware";
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line of a --json run, parsed; fails the test on a line that is not a JSON object of the
// documented schema.
inline std::vector<JsonValue> ParseEvents(const std::string& output) {
    static const std::set<std::string> kEvents{"connecting", "probing", "identified", "progress",
                                               "completed",  "failed",  "summary"};
    std::vector<JsonValue> events;
    for (const std::string& line : Lines(output)) {
        JsonValue value;
        try {
            value = ParseJson(line);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << line;
            continue;
        }
        EXPECT_TRUE(value.IsObject()) << line;
        if (!value.IsObject()) {
            continue;
        }
        EXPECT_EQ(value["schema"].Number(), 1) << line;
        EXPECT_TRUE(value["port"].IsString() || value["event"].String() == "summary") << line;
        EXPECT_EQ(kEvents.count(value["event"].String()), 1u) << line;
        events.push_back(value);
    }
    return events;
}

inline std::vector<JsonValue> EventsOf(const std::vector<JsonValue>& events,
                                       const std::string& port) {
    std::vector<JsonValue> mine;
    for (const JsonValue& event : events) {
        if (event["port"].IsString() && event["port"].String() == port) {
            mine.push_back(event);
        }
    }
    return mine;
}

inline const JsonValue* SummaryOf(const std::vector<JsonValue>& events, const std::string& port) {
    if (events.empty() || events.back()["event"].String() != "summary") {
        return nullptr;
    }
    for (const JsonValue& entry : events.back()["ports"].Items()) {
        if (entry["port"].String() == port) {
            return &entry;
        }
    }
    return nullptr;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-cli-e2e-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // A Ports group even before any receiver: nothing may fall back to the fixed table.
        WritePorts({{1, (folder_ / "no-device").string()}});
    }
    void TearDown() override {
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    // One simulated receiver per entry, mapped as COM1, COM2, ...; each saves what it received.
    void StartReceivers(const std::vector<std::vector<std::string>>& options) {
        std::map<int, std::string> ports;
        for (std::size_t i = 0; i < options.size(); ++i) {
            std::vector<std::string> arguments = options[i];
            arguments.push_back("--save");
            arguments.push_back(SavePrefix(i));
            sims_.push_back(std::make_unique<CSimProcess>(arguments));
            ports[static_cast<int>(i) + 1] = sims_.back()->DevicePath();
        }
        WritePorts(ports);
    }

    void WritePorts(const std::map<int, std::string>& ports) {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << "[Ports]\n";
        for (const auto& [number, path] : ports) {
            conf << "COM" << number << "=" << path << "\n";
        }
    }

    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}};
    }

    VelnorRun Run(std::vector<std::string> arguments,
                  std::chrono::milliseconds deadline = kRunDeadline) {
        return RunVelnor(std::move(arguments), Environment(), deadline);
    }

    std::string SavePrefix(std::size_t index) const {
        return (folder_ / ("received" + std::to_string(index + 1))).string();
    }

    std::map<std::string, std::string> StopReceiver(std::size_t index) {
        return CSimProcess::ParseSummary(sims_[index]->Stop());
    }

    // A copy of the build's firmware folder to spoil.
    std::filesystem::path CopyFirmware() {
        const std::filesystem::path copy = folder_ / "firmware";
        std::filesystem::copy(BuiltFirmware(), copy);
        return copy;
    }

    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;
};

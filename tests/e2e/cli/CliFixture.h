#pragma once
// What the end-to-end tests of velnor share: the fixture (a temporary settings folder whose Ports
// group maps simulated receivers as COM1, COM2, ..., each saving what it received) and the
// readers of velnor's output.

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

#include "EventTime.h"
#include "JsonValue.h"
#include "PseudoTerminal.h"
#include "SettingsFolderFixture.h"
#include "VelnorProcess.h"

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
    ExpectEventTimes(events);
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

class CliTest : public SettingsFolderTest {
protected:
    CliTest() : SettingsFolderTest("cli-e2e", FirstSettings::NoDevicePorts) {}

    // One simulated receiver per entry, mapped as COM1, COM2, ...; each saves what it received.
    void StartReceivers(const std::vector<std::vector<std::string>>& options) {
        std::vector<std::vector<std::string>> saving = options;
        for (std::size_t i = 0; i < saving.size(); ++i) {
            saving[i].push_back("--save");
            saving[i].push_back(SavePrefix(i));
        }
        SettingsFolderTest::StartReceivers(saving);
    }

    VelnorRun Run(std::vector<std::string> arguments,
                  std::chrono::milliseconds deadline = kRunDeadline) {
        return RunVelnor(std::move(arguments), Environment(), deadline);
    }

    std::string SavePrefix(std::size_t index) const {
        return (folder_ / ("received" + std::to_string(index + 1))).string();
    }
};

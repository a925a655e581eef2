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
#include <set>
#include <sstream>
#include <thread>

#include "JsonValue.h"
#include "SettingsFolderFixture.h"
#include "VelnorProcess.h"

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

class FaultsTest : public SettingsFolderTest {
protected:
    FaultsTest() : SettingsFolderTest("faults", FirstSettings::NoDevicePorts) {}

    VelnorRun Run(std::vector<std::string> arguments,
                  std::chrono::milliseconds deadline = kShortRunDeadline) {
        return RunVelnor(std::move(arguments), Environment(), deadline);
    }
};

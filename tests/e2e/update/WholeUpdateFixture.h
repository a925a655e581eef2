#pragma once
// An update session with a real serial port, talking to velnor-receiver-sim over a
// pseudo-terminal mapped as COM1. No window: the headless front end records what it shows.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serial/PortMap.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

using namespace std::chrono_literals;

// Whole updates finish in seconds; these bounds only stop a broken run from hanging the suite.
inline constexpr std::chrono::milliseconds kUpdateDeadline = 120s;
inline constexpr std::chrono::milliseconds kReplyDeadline = 10s;

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The line speed the pseudo-terminal has now, read through a second descriptor of its own.
inline speed_t LineSpeed(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios settings{};
    const int got = fd >= 0 ? ::tcgetattr(fd, &settings) : -1;
    if (fd >= 0) {
        ::close(fd);
    }
    return got == 0 ? ::cfgetospeed(&settings) : B0;
}

class WholeUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velnor-e2e-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        ui.reset();
        sim.reset();
        std::filesystem::remove_all(folder_);
    }

    // Starts the simulated receiver with these options (plus --save into the test's folder),
    // maps it as COM1 and connects. `throughLink`: COM1 is a link in the test's folder to the
    // receiver's device, which PointLink moves, as a /dev/serial/by-id link follows an adapter
    // that comes back at another device.
    void StartReceiver(std::vector<std::string> options, bool throughLink = false) {
        options.push_back("--save");
        options.push_back(SavePrefix());
        sim = std::make_unique<CSimProcess>(std::move(options));
        SessionOptions session;
        if (throughLink) {
            PointLink(sim->DevicePath());
            session.portMap.SetConfigured({{1, (folder_ / "COM1").string()}});
        } else {
            session.portMap.SetConfigured({{1, sim->DevicePath()}});
        }
        session.portNumber = 1;
        session.probePorts = false;
        ui = std::make_unique<CHeadlessFrontEnd>(session);
        ASSERT_TRUE(ui->WaitForConnection(kReplyDeadline));
    }

    std::string SavePrefix() const { return (folder_ / "received").string(); }

    void PointLink(const std::string& device) {
        std::filesystem::remove(folder_ / "COM1");
        std::filesystem::create_symlink(device, folder_ / "COM1");
    }

    bool RunUntilBox(std::size_t boxes, std::chrono::milliseconds deadline = kUpdateDeadline) {
        return ui->RunUntil([&] { return ui->MessageBoxes().size() >= boxes; }, deadline);
    }

    std::map<std::string, std::string> StopReceiver() {
        ui->Stop();
        return CSimProcess::ParseSummary(sim->Stop());
    }

    std::filesystem::path folder_;
    std::unique_ptr<CSimProcess> sim;
    std::unique_ptr<CHeadlessFrontEnd> ui;
};

#pragma once
// The setup the end-to-end tests of velnor share: a fresh settings folder of the test's own (the
// XDG_CONFIG_HOME of every velnor it runs), the Ports group in its settings file, and simulated
// receivers mapped there as COM1, COM2, ...
//
// A suite derives its fixture from SettingsFolderTest and names itself in the folder's name, so
// that a folder left behind by a killed run says whose it is.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelnorProcess.h"
#include "sim/SimProcess.h"

// The firmware folder the build made beside the programs.
inline std::filesystem::path BuiltFirmware() {
    return std::filesystem::path(CVelnorProcess::ProgramPath()).parent_path().parent_path() /
           "firmware";
}

// What the settings file holds before the test writes its own.
enum class FirstSettings {
    None,
    // A Ports group mapping COM1 to a device that does not exist, so that before any receiver
    // nothing may fall back to the fixed table of the system's serial devices.
    NoDevicePorts,
};

class SettingsFolderTest : public ::testing::Test {
protected:
    explicit SettingsFolderTest(std::string suite, FirstSettings first = FirstSettings::None)
        : suite_(std::move(suite)), first_(first) {}

    // An empty folder (whatever an earlier run with the same process id left is gone), and the
    // first settings.
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string name = "velnor-" + suite_ + "-" + std::to_string(::getpid()) + "-" + test;
        folder_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        if (first_ == FirstSettings::NoDevicePorts) {
            WritePorts({{1, (folder_ / "no-device").string()}});
        }
    }
    // The receivers end before their folder goes: they may still write into it.
    void TearDown() override {
        sims_.clear();
        std::filesystem::remove_all(folder_);
    }

    // Replaces the settings file: `groups` (other groups, written as given) and then the Ports
    // group mapping each COM number to its device path or address.
    void WritePorts(const std::map<int, std::string>& ports, const std::string& groups = {}) const {
        std::ofstream conf(folder_ / "Dovrel.conf", std::ios::trunc);
        conf << groups << "[Ports]\n";
        for (const auto& [number, path] : ports) {
            conf << "COM" << number << "=" << path << "\n";
        }
    }

    // One simulated receiver per entry, with these options; the Ports group then maps these
    // receivers as COM1, COM2, ... and nothing else.
    void StartReceivers(const std::vector<std::vector<std::string>>& options) {
        std::map<int, std::string> ports;
        for (std::size_t i = 0; i < options.size(); ++i) {
            sims_.push_back(std::make_unique<CSimProcess>(options[i]));
            ports[static_cast<int>(i) + 1] = sims_.back()->DevicePath();
        }
        WritePorts(ports);
    }

    // Ends the receiver of that index and returns its summary.
    std::map<std::string, std::string> StopReceiver(std::size_t index) {
        return CSimProcess::ParseSummary(sims_[index]->Stop());
    }

    // What a velnor run by the test gets in its environment: this folder's settings, no trace.
    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"VELNOR_TRACE", ""}};
    }

    // A fresh copy of the build's firmware folder to spoil; an earlier copy is replaced.
    std::filesystem::path CopyFirmware() const {
        const std::filesystem::path copy = folder_ / "firmware";
        std::filesystem::remove_all(copy);
        std::filesystem::copy(BuiltFirmware(), copy);
        return copy;
    }

    std::filesystem::path folder_;
    std::vector<std::unique_ptr<CSimProcess>> sims_;

private:
    std::string suite_;
    FirstSettings first_;
};

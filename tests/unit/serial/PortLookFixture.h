#pragma once
// What the tests of the port inspection share: the fixture tree (tests/data/sysroot, see its
// README) with sysfs, the by-id links, /proc and the group file, and a fake system that gives
// each device's group and mode, the process's groups and the outcome of opening.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serial/DeviceLinks.h"
#include "serial/ports/PortReport.h"

namespace fs = std::filesystem;

const std::string kRoot = VELNOR_SYSROOT_DIR;

constexpr gid_t kDialout = 20;
constexpr gid_t kOperatorGroup = 1000;
constexpr gid_t kPlugdev = 46;

// A device node of group dialout that the group may read and write.
const DeviceStat kCharDevice{true, S_IFCHR | 0660, 0, kDialout};

// What the test says the system holds for one device.
struct FakeDevice {
    int statError = 0;
    DeviceStat stat = kCharDevice;
    CPosixDevice::OpenCheck check{};
};

struct FakeSystem {
    std::map<std::string, FakeDevice> devices;
    std::string user = "operator";
    std::vector<gid_t> groups{kOperatorGroup, kPlugdev};
    std::vector<std::string> opened;  // every device checkOpen was asked to open

    SystemView View(pid_t ownPid = 0) {
        SystemView view = SystemView::Real();
        view.sysfsRoot = kRoot + "/sys";
        view.procRoot = kRoot + "/proc";
        view.devRoot = kRoot + "/dev";
        view.groupFile = kRoot + "/etc/group";
        view.statDevice = [this](const std::string& path, DeviceStat& stat) {
            const auto found = devices.find(path);
            if (found == devices.end()) {
                return ENOENT;
            }
            stat = found->second.stat;
            return found->second.statError;
        };
        view.processGroups = [this] { return groups; };
        view.userName = [this] { return user; };
        view.checkOpen = [this](const std::string& path) {
            opened.push_back(path);
            return devices.at(path).check;
        };
        view.ownPid = ownPid;
        return view;
    }
};

const CPosixDevice::OpenCheck kOpens{0, true, false};
const CPosixDevice::OpenCheck kOpensWithoutSerialInfo{0, false, false};

const char kFtdiById[] = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12BC3DE-if00-port0";
const char kAcmById[] = "/dev/serial/by-id/usb-Dovrel_GNSS_Receiver_DV1903-0042-if00";
const char kLatencyNote16[] =
    "latency timer 16 ms: replies wait up to 16 ms; low latency could not be set, so every block "
    "waits up to 16 ms longer; to lower it until the adapter is plugged in again, run echo 1 | "
    "sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer.";

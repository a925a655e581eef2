// Low latency on open and the inspection's open check, over real pseudo-terminals. A
// pseudo-terminal has no serial driver settings, so the real requests are turned down quietly;
// a recording stand-in plays a USB adapter's driver on the same real device.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PseudoTerminal.h"
#include "serial/PosixDevice.h"
#include "serial/ports/PortReport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::chrono::seconds kWriteLimit{2};

// A driver with low latency off, taking changes; records the flags of every change.
struct AdapterDriver final : ISerialDriverRequests {
    serial_struct info{};
    std::vector<int> setFlags;
    std::vector<int> descriptors;

    int GetSerial(int fd, serial_struct& out) override {
        descriptors.push_back(fd);
        out = info;
        return 0;
    }
    int SetSerial(int fd, const serial_struct& in) override {
        descriptors.push_back(fd);
        setFlags.push_back(in.flags);
        info = in;
        return 0;
    }
};

// Bytes both ways through the open device, in raw mode as the serial port sets it.
void ExpectLineWorks(CPosixDevice& device, CPseudoTerminal& pty) {
    termios raw{};
    ASSERT_EQ(tcgetattr(device.Descriptor(), &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(device.Descriptor(), TCSANOW, &raw), 0);
    const Bytes out = {0x24, 0x24, 0x53, 0x53, 0x18, 0x02, 0x31, 0x36, 0x1D, 0x0D, 0x0A};
    const auto sent =
        device.WriteAll(out.data(), out.size(), std::chrono::steady_clock::now() + kWriteLimit, -1);
    EXPECT_EQ(sent.error, 0);
    EXPECT_EQ(pty.ReadExactly(out.size()), out);
    const Bytes in = {0x24, 0x24, 0x53, 0x58, 0x00, 0x00, 0x0B, 0x0D, 0x0A};
    ASSERT_EQ(pty.Write(in), in.size());
    Bytes got(in.size());
    std::size_t have = 0;
    const auto until = std::chrono::steady_clock::now() + kWriteLimit;
    while (have < in.size() && std::chrono::steady_clock::now() < until) {
        const auto read = device.ReadQueued(got.data() + have, got.size() - have);
        have += read.count;
        if (read.count == 0) {
            usleep(1000);
        }
    }
    EXPECT_EQ(got, in);
}

TEST(LowLatencyPty, PseudoTerminalRefusesQuietlyAndTheLineWorks) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    CPosixDevice device;
    ASSERT_EQ(device.OpenExclusive(pty.SlavePath(), 1), 0);
    EXPECT_EQ(device.LowLatencyState(), LowLatencyOutcome::NotSupported);
    ExpectLineWorks(device, pty);
    device.Close();
    EXPECT_EQ(device.LowLatencyState(), LowLatencyOutcome::NotTried);
}

TEST(LowLatencyPty, AdapterDriverIsSetOnOpenAndPutBackOnClose) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    AdapterDriver driver;
    driver.info.flags = ASYNC_SKIP_TEST;
    CPosixDevice device(driver);
    ASSERT_EQ(device.OpenExclusive(pty.SlavePath(), 1), 0);
    EXPECT_EQ(device.LowLatencyState(), LowLatencyOutcome::Set);
    EXPECT_EQ(driver.setFlags, std::vector<int>{ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY});
    ExpectLineWorks(device, pty);
    const int fd = device.Descriptor();
    device.Close();
    EXPECT_EQ(driver.setFlags,
              (std::vector<int>{ASYNC_SKIP_TEST | ASYNC_LOW_LATENCY, ASYNC_SKIP_TEST}));
    for (int used : driver.descriptors) {
        EXPECT_EQ(used, fd);
    }
}

// The open check leaves the line exactly as it found it, and a real open after it succeeds.
TEST(LowLatencyPty, OpenCheckChangesNothing) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.MasterFd(), &before), 0);
    AdapterDriver driver;
    const CPosixDevice::OpenCheck check = CPosixDevice::CheckOpen(pty.SlavePath(), driver);
    EXPECT_EQ(check.error, 0);
    EXPECT_TRUE(check.driverHasSerialInfo);
    EXPECT_FALSE(check.lowLatencyOn);
    EXPECT_TRUE(driver.setFlags.empty());
    termios after{};
    ASSERT_EQ(tcgetattr(pty.MasterFd(), &after), 0);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));

    CPosixDevice device;
    ASSERT_EQ(device.OpenExclusive(pty.SlavePath()), 0);
}

TEST(LowLatencyPty, OpenCheckNamesWhatStopsAnOpen) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    CPosixDevice holder;
    ASSERT_EQ(holder.OpenExclusive(pty.SlavePath()), 0);
    const char* file = "/proc/self/comm";
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"held by another open", pty.SlavePath(), EBUSY},
        {"no such device", "/dev/velnor-no-such-device", ENOENT},
        {"no terminal", file, ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int error = CPosixDevice::CheckOpen(c.path).error;
        // An unprivileged open of a terminal in exclusive use fails at open (EBUSY); a
        // privileged one reads the exclusive mark and reports the same.
        EXPECT_EQ(error, c.error) << strerror(error);
    }
}

std::string OwnProgramName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The real system's view: a pseudo-terminal has no sysfs entry and no latency timer; while this
// process holds it, the inspection finds this process in /proc.
TEST(LowLatencyPty, InspectionOfARealPseudoTerminal) {
    CPseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    const SystemView system = SystemView::Real();
    PortReport report = InspectPort(7, pty.SlavePath(), system);
    EXPECT_EQ(report.status, PortStatus::Free);
    EXPECT_EQ(report.reason, "COM7 (" + pty.SlavePath() + ") is free.");
    EXPECT_FALSE(report.usb.has_value());
    EXPECT_FALSE(report.latencyTimerMs.has_value());

    CPosixDevice holder;
    ASSERT_EQ(holder.OpenExclusive(pty.SlavePath()), 0);
    report = InspectPort(7, pty.SlavePath(), system);
    EXPECT_EQ(report.status, PortStatus::InUse);
    ASSERT_EQ(report.holders.size(), 1u);
    EXPECT_EQ(report.holders[0].pid, getpid());
    EXPECT_EQ(report.reason, "COM7 (" + pty.SlavePath() + ") is in use by " + OwnProgramName() +
                                 " (pid " + std::to_string(getpid()) +
                                 "); close that program, then try again.");
}

}  // namespace

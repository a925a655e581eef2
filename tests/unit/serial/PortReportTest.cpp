// The port inspection against a fixture tree (tests/data/sysroot, see its README): sysfs, the
// by-id links, /proc and the group file are read from there; each device's group and mode, the
// process's groups and the outcome of opening are given by the test.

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
#include "serial/PortReport.h"

namespace {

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

TEST(PortInspection, DescribesEachDeviceFromSysfsAndItsLinks) {
    struct Case {
        const char* name;
        std::string device;
        std::string resolved;
        std::vector<std::string> byId;
        std::string driver;
        std::optional<UsbDetails> usb;
        std::optional<int> latencyTimerMs;
    };
    const UsbDetails ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A12BC3DE", "ftdi_sio"};
    const UsbDetails acm{"1209", "0001", "Dovrel", "GNSS Receiver", "DV1903-0042", "cdc_acm"};
    const Case cases[] = {
        {"USB serial adapter", "/dev/ttyUSB0", "/dev/ttyUSB0", {kFtdiById}, "ftdi_sio", ftdi, 16},
        {"mapped by its stable name", kFtdiById, "/dev/ttyUSB0", {kFtdiById}, "ftdi_sio", ftdi, 16},
        {"modem-class receiver", "/dev/ttyACM0", "/dev/ttyACM0", {kAcmById}, "cdc_acm", acm, {}},
        {"built-in UART", "/dev/ttyS0", "/dev/ttyS0", {}, "serial8250", {}, {}},
        {"pseudo-terminal", "/dev/pts/7", "/dev/pts/7", {}, "", {}, {}},
        {"path outside /dev", "/tmp/velnor-link", "/tmp/velnor-link", {}, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.devices[c.resolved] = FakeDevice{0, kCharDevice, kOpens};
        const PortReport report = InspectPort(33, c.device, system.View());
        EXPECT_EQ(report.comNumber, 33);
        EXPECT_EQ(report.device, c.device);
        EXPECT_EQ(report.resolvedDevice, c.resolved);
        EXPECT_EQ(report.byIdNames, c.byId);
        EXPECT_EQ(report.driver, c.driver);
        ASSERT_EQ(report.usb.has_value(), c.usb.has_value());
        if (c.usb) {
            EXPECT_EQ(report.usb->vendorId, c.usb->vendorId);
            EXPECT_EQ(report.usb->productId, c.usb->productId);
            EXPECT_EQ(report.usb->manufacturer, c.usb->manufacturer);
            EXPECT_EQ(report.usb->product, c.usb->product);
            EXPECT_EQ(report.usb->serialNumber, c.usb->serialNumber);
            EXPECT_EQ(report.usb->driver, c.usb->driver);
        }
        EXPECT_EQ(report.latencyTimerMs, c.latencyTimerMs);
    }
}

TEST(PortInspection, StatusAndReasonSayWhyAPortCannotBeUsed) {
    struct Case {
        const char* name;
        std::string device;
        FakeDevice fake;
        std::string user;
        std::vector<gid_t> groups;
        pid_t ownPid;
        // expected
        PortStatus status;
        std::string reason;
        bool opened;
        std::vector<int> holderPids;
        std::string latencyNote;
    };
    const std::vector<gid_t> operatorGroups{kOperatorGroup, kPlugdev};
    const FakeDevice openable{0, kCharDevice, kOpens};
    const Case cases[] = {
        {"free adapter: low latency will be set on open, so no note",
         "/dev/ttyUSB0",
         openable,
         "operator",
         operatorGroups,
         0,
         PortStatus::Free,
         "COM33 (/dev/ttyUSB0) is free.",
         true,
         {},
         ""},
        {"free adapter whose driver does not answer the serial request",
         "/dev/ttyUSB0",
         FakeDevice{0, kCharDevice, kOpensWithoutSerialInfo},
         "operator",
         operatorGroups,
         0,
         PortStatus::Free,
         "COM33 (/dev/ttyUSB0) is free.",
         true,
         {},
         kLatencyNote16},
        {"absent",
         "/dev/ttyUSB3",
         FakeDevice{ENOENT, kCharDevice, {}},
         "operator",
         operatorGroups,
         0,
         PortStatus::Absent,
         "COM33 (/dev/ttyUSB3) is absent: there is no such device; plug the receiver's adapter "
         "in, or map COM33 to another device in the Ports settings.",
         false,
         {},
         ""},
        {"built-in port without a UART is not opened",
         "/dev/ttyS1",
         openable,
         "operator",
         operatorGroups,
         0,
         PortStatus::Absent,
         "COM33 (/dev/ttyS1) is absent: its driver has no serial hardware behind it; use another "
         "port.",
         false,
         {},
         ""},
        {"not in the device's group",
         "/dev/ttyUSB0",
         FakeDevice{0, {true, S_IFCHR | 0660, 0, kDialout}, {EACCES, false, false}},
         "operator",
         operatorGroups,
         0,
         PortStatus::NoPermission,
         "COM33 (/dev/ttyUSB0) may not be opened: it belongs to group dialout, which you are not "
         "in; run sudo usermod -aG dialout $USER, then log out and in.",
         true,
         {},
         kLatencyNote16},
        {"added to the group after this login began",
         "/dev/ttyACM0",
         FakeDevice{0, {true, S_IFCHR | 0660, 0, kDialout}, {EACCES, false, false}},
         "surveyor",
         {1001},
         0,
         PortStatus::NoPermission,
         "COM33 (/dev/ttyACM0) may not be opened yet: you were added to group dialout after this "
         "login began; log out and in to use it.",
         true,
         {},
         ""},
        {"in the group, but the group may not write",
         "/dev/ttyACM0",
         FakeDevice{0, {true, S_IFCHR | 0600, 0, kDialout}, {EACCES, false, false}},
         "operator",
         {kOperatorGroup, kDialout},
         0,
         PortStatus::NoPermission,
         "COM33 (/dev/ttyACM0) may not be opened: its permissions (crw-------, group dialout) do "
         "not let you read and write it; ask the administrator for access to it.",
         true,
         {},
         ""},
        {"the superuser's group is never offered",
         "/dev/ttyACM0",
         FakeDevice{0, {true, S_IFCHR | 0660, 0, 0}, {EPERM, false, false}},
         "operator",
         operatorGroups,
         0,
         PortStatus::NoPermission,
         "COM33 (/dev/ttyACM0) may not be opened: its permissions (crw-rw----, group root) do not "
         "let you read and write it; ask the administrator for access to it.",
         true,
         {},
         ""},
        {"held, and the holder can be seen",
         "/dev/ttyACM0",
         FakeDevice{0, kCharDevice, {EWOULDBLOCK, false, false}},
         "operator",
         operatorGroups,
         0,
         PortStatus::InUse,
         "COM33 (/dev/ttyACM0) is in use by gpslogger (pid 4242); close that program, then try "
         "again.",
         true,
         {4242},
         ""},
        {"held by a program that cannot be seen",
         "/dev/ttyUSB0",
         FakeDevice{0, kCharDevice, {EBUSY, false, false}},
         "operator",
         operatorGroups,
         0,
         PortStatus::InUse,
         "COM33 (/dev/ttyUSB0) is marked for exclusive use, but no program that holds it can be "
         "found: a program of another user holds it, or one that was killed while it had the "
         "port open left the mark behind (it stays while the device is open anywhere); close "
         "that program, or unplug the adapter and plug it in again, then try again.",
         true,
         {},
         kLatencyNote16},
        {"opened, but another program has it open without a lock",
         "/dev/ttyACM0",
         openable,
         "operator",
         operatorGroups,
         0,
         PortStatus::InUse,
         "COM33 (/dev/ttyACM0) is open in gpslogger (pid 4242) as well; close that program first, "
         "or both would read the receiver's replies.",
         true,
         {4242},
         ""},
        {"our own descriptor does not count",
         "/dev/ttyACM0",
         openable,
         "operator",
         operatorGroups,
         4242,
         PortStatus::Free,
         "COM33 (/dev/ttyACM0) is free.",
         true,
         {},
         ""},
        {"a file that is no device is not opened",
         "/tmp/velnor-capture",
         FakeDevice{0, {false, S_IFREG | 0644, 0, 0}, {}},
         "operator",
         operatorGroups,
         0,
         PortStatus::Unusable,
         "COM33 (/tmp/velnor-capture) is not a serial device; map COM33 to a serial device in the "
         "Ports settings.",
         false,
         {},
         ""},
        {"another failure keeps the system's text",
         "/dev/ttyACM0",
         FakeDevice{0, kCharDevice, {EIO, false, false}},
         "operator",
         operatorGroups,
         0,
         PortStatus::Unusable,
         "COM33 (/dev/ttyACM0) could not be opened: Input/output error.",
         true,
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.devices[c.device] = c.fake;
        system.user = c.user;
        system.groups = c.groups;
        const PortReport report = InspectPort(33, c.device, system.View(c.ownPid));
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(system.opened,
                  c.opened ? std::vector<std::string>{c.device} : std::vector<std::string>{});
        std::vector<int> pids;
        for (const PortHolder& holder : report.holders) {
            pids.push_back(holder.pid);
            EXPECT_EQ(holder.name, "gpslogger");
        }
        EXPECT_EQ(pids, c.holderPids);
        EXPECT_EQ(report.latencyNote, c.latencyNote);
    }
}

TEST(PortInspection, PermissionFieldsTellWhatIsMissing) {
    struct Case {
        const char* name;
        std::string user;
        std::vector<gid_t> groups;
        mode_t mode;
        std::string group;
        bool userInGroup;
        bool onlyNewLoginMissing;
        std::string fixCommand;
    };
    const Case cases[] = {
        {"never joined",
         "operator",
         {kOperatorGroup},
         0660,
         "dialout",
         false,
         false,
         "sudo usermod -aG dialout $USER"},
        {"joined, login older", "surveyor", {1001}, 0660, "dialout", false, true, ""},
        {"in the group already", "surveyor", {1001, kDialout}, 0600, "dialout", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.devices["/dev/ttyUSB0"] =
            FakeDevice{0, {true, S_IFCHR | c.mode, 0, kDialout}, {EACCES, false, false}};
        system.user = c.user;
        system.groups = c.groups;
        const PortReport report = InspectPort(33, "/dev/ttyUSB0", system.View());
        EXPECT_EQ(report.group, c.group);
        EXPECT_EQ(report.userInGroup, c.userInGroup);
        EXPECT_EQ(report.onlyNewLoginMissing, c.onlyNewLoginMissing);
        EXPECT_EQ(report.fixCommand, c.fixCommand);
    }
}

TEST(PortInspection, AnOpenFailureElsewhereGetsTheSameReasonWithoutAnotherOpen) {
    struct Case {
        int error;
        PortStatus status;
        std::string reason;
        std::string latencyNote;
    };
    const Case cases[] = {
        {0, PortStatus::Free, "COM34 (/dev/ttyUSB0) is free.", ""},
        {ENOENT, PortStatus::Absent,
         "COM34 (/dev/ttyUSB0) is absent: there is no such device; plug the receiver's adapter "
         "in, or map COM34 to another device in the Ports settings.",
         kLatencyNote16},
        {EACCES, PortStatus::NoPermission,
         "COM34 (/dev/ttyUSB0) may not be opened: it belongs to group dialout, which you are not "
         "in; run sudo usermod -aG dialout $USER, then log out and in.",
         kLatencyNote16},
        {EWOULDBLOCK, PortStatus::InUse,
         "COM34 (/dev/ttyUSB0) is held by another program; close it, then try again.",
         kLatencyNote16},
        {EBUSY, PortStatus::InUse,
         "COM34 (/dev/ttyUSB0) is marked for exclusive use, but no program that holds it can be "
         "found: a program of another user holds it, or one that was killed while it had the "
         "port open left the mark behind (it stays while the device is open anywhere); close "
         "that program, or unplug the adapter and plug it in again, then try again.",
         kLatencyNote16},
        {ENOTTY, PortStatus::Unusable,
         "COM34 (/dev/ttyUSB0) is not a serial device; map COM34 to a serial device in the Ports "
         "settings.",
         kLatencyNote16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FakeSystem system;
        system.devices["/dev/ttyUSB0"] = FakeDevice{0, kCharDevice, kOpens};
        const PortReport report = DiagnoseOpenFailure(34, kFtdiById, c.error, system.View());
        EXPECT_EQ(report.resolvedDevice, "/dev/ttyUSB0");
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.latencyNote, c.latencyNote);
        EXPECT_TRUE(system.opened.empty());
    }
}

TEST(PortInspection, OneRowPerMappedPortInOrder) {
    FakeSystem system;
    system.devices["/dev/ttyUSB0"] = FakeDevice{0, kCharDevice, kOpens};
    system.devices["/dev/ttyACM0"] = FakeDevice{0, kCharDevice, {EBUSY, false, false}};
    CPortMap map;
    map.SetConfigured({{65, "/dev/ttyACM0"}, {3, kFtdiById}, {200, "/dev/ttyUSB9"}});
    const std::vector<PortReport> rows = InspectMappedPorts(map, system.View());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].comNumber, 3);
    EXPECT_EQ(rows[0].status, PortStatus::Free);
    EXPECT_EQ(rows[1].comNumber, 65);
    EXPECT_EQ(rows[1].status, PortStatus::InUse);
    EXPECT_EQ(rows[2].comNumber, 200);
    EXPECT_EQ(rows[2].status, PortStatus::Absent);
    EXPECT_EQ(PortStatusName(rows[1].status), "in use");
}

TEST(DeviceLinks, ResolvingStopsAtALoopOrADanglingLink) {
    const fs::path folder =
        fs::temp_directory_path() / ("velnor-links-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    fs::create_symlink("/dev/ttyUSB7", folder / "gone");
    SystemView view = SystemView::Real();
    view.devRoot = folder.string();
    const std::string loopEnd = ResolveDevicePath("/dev/a", view);
    EXPECT_TRUE(loopEnd == "/dev/a" || loopEnd == "/dev/b") << loopEnd;
    EXPECT_EQ(ResolveDevicePath("/dev/gone", view), "/dev/ttyUSB7");
    EXPECT_EQ(ResolveDevicePath("/dev/./none/../x", view), "/dev/x");
    fs::remove_all(folder);
}

}  // namespace

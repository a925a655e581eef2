// The port inspection against a fixture tree (tests/data/sysroot): the permission fields, an open
// failure elsewhere, the rows of the mapped ports, and device links that loop or dangle.

#include <gtest/gtest.h>

#include "PortLookFixture.h"

namespace {

TEST(PortInspection, PermissionFieldsTellWhatIsMissing) {
    struct Case {
        const char* name;
        std::string user;
        std::vector<gid_t> groups;
        mode_t mode;
        std::string group;
        bool userInGroup;
        // True when the group file already lists the user but the running process does not yet
        // carry the group, because a process gets its groups at login.
        bool onlyNewLoginMissing;
        // Filled only when joining the group would help; it stays empty for a user who has joined
        // already, whether or not the login is older.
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
        // Opening fails with EACCES in all three rows, so the differences in the report come from
        // the user, the groups and the mode.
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
    // EWOULDBLOCK is how a non-blocking flock reports a lock held elsewhere, while open gives
    // EBUSY for a terminal marked exclusive with TIOCEXCL. Both count as in use, but the second
    // gets the longer advice because the mark can outlive the program that set it. The latency
    // note is dropped only for error 0.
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
        // This device exists and would open without trouble, so a status other than Free can come
        // only from the error passed in.
        system.devices["/dev/ttyUSB0"] = FakeDevice{0, kCharDevice, kOpens};
        // The port is given by its by-id link, yet the reasons name /dev/ttyUSB0: the link is
        // resolved before the text is made.
        const PortReport report = DiagnoseOpenFailure(34, kFtdiById, c.error, system.View());
        EXPECT_EQ(report.resolvedDevice, "/dev/ttyUSB0");
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.latencyNote, c.latencyNote);
        // Opening again could disturb the device or give a different answer from the failure being
        // explained.
        EXPECT_TRUE(system.opened.empty());
    }
}

TEST(PortInspection, OneRowPerMappedPortInOrder) {
    FakeSystem system;
    // Keyed by the resolved path. COM3 is mapped through the by-id link, so a lookup under the
    // link's own name would find nothing and report the port as absent.
    system.devices["/dev/ttyUSB0"] = FakeDevice{0, kCharDevice, kOpens};
    system.devices["/dev/ttyACM0"] = FakeDevice{0, kCharDevice, {EBUSY, false, false}};
    CPortMap map;
    // Given out of order on purpose: the rows must come back as 3, 65, 200. /dev/ttyUSB9 is not
    // among the fake devices, so its stat gives ENOENT and the row still appears, as absent.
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
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("velnor-links-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Relative targets, so a and b point at each other inside the folder and following them would
    // never end.
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    fs::create_symlink("/dev/ttyUSB7", folder / "gone");
    SystemView view = SystemView::Real();
    // Paths under /dev are looked up in this folder, but results are still written as /dev paths.
    view.devRoot = folder.string();
    const std::string loopEnd = ResolveDevicePath("/dev/a", view);
    // Which of the two links the walk stops at is left open; what counts is that it stops and
    // returns one of them.
    EXPECT_TRUE(loopEnd == "/dev/a" || loopEnd == "/dev/b") << loopEnd;
    EXPECT_EQ(ResolveDevicePath("/dev/gone", view), "/dev/ttyUSB7");
    // The dots are removed from the text alone: `none` does not exist in the folder, yet none/..
    // cancels out.
    EXPECT_EQ(ResolveDevicePath("/dev/./none/../x", view), "/dev/x");
    // Reached even after a failed check, because the checks above use EXPECT and not ASSERT, which
    // would return and leave the folder behind.
    fs::remove_all(folder);
}

}  // namespace

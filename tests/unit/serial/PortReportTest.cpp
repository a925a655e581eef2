// The port inspection against a fixture tree (tests/data/sysroot, see its README): how each
// device is described from sysfs and its links, and the status and reason of each port.

#include <gtest/gtest.h>

#include "PortLookFixture.h"

namespace {

TEST(PortInspection, DescribesEachDeviceFromSysfsAndItsLinks) {
    struct Case {
        const char* name;
        std::string device;
        // Serves twice: as the name the fake device is stored under and as the expected
        // resolvedDevice.
        std::string resolved;
        // Links that lead to the device, found even when the port is mapped by its plain name.
        std::vector<std::string> byId;
        std::string driver;
        std::optional<UsbDetails> usb;
        // Empty for a device without such a timer, which is different from a timer of 0 ms.
        std::optional<int> latencyTimerMs;
    };
    // The ids are compared as text, so the leading zero of 0403 has to be kept.
    const UsbDetails ftdi{"0403", "6001", "FTDI", "FT232R USB UART", "A12BC3DE", "ftdi_sio"};
    const UsbDetails acm{"1209", "0001", "Dovrel", "GNSS Receiver", "DV1903-0042", "cdc_acm"};
    // The first two rows differ only in how the port is named and must give the same description.
    // A built-in UART has a driver but no USB details; a pseudo-terminal and a path outside /dev
    // have neither, and that must not count as an error.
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
        // The fake answers only for the resolved name, so the by-id row also depends on the link
        // being followed before stat and open.
        system.devices[c.resolved] = FakeDevice{0, kCharDevice, kOpens};
        const PortReport report = InspectPort(33, c.device, system.View());
        EXPECT_EQ(report.comNumber, 33);
        EXPECT_EQ(report.device, c.device);
        EXPECT_EQ(report.resolvedDevice, c.resolved);
        EXPECT_EQ(report.byIdNames, c.byId);
        EXPECT_EQ(report.driver, c.driver);
        // Ends the test if only one side has USB details; otherwise the block below could
        // dereference an empty optional.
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
        // Decides what stat and open return. The fake's open does not look at mode or groups, so
        // each row has to state an error that fits them.
        FakeDevice fake;
        std::string user;
        std::vector<gid_t> groups;
        // The process to leave out when holders are counted. With 4242, the pid of gpslogger in
        // the fixture's /proc, a port that would be in use becomes free.
        pid_t ownPid;
        // expected
        PortStatus status;
        // Compared word for word, since this is the text the user acts on. Permissions are written
        // as ls shows them: S_IFCHR with 0600 gives crw------- and with 0660 crw-rw----.
        std::string reason;
        // Whether checkOpen may be called at all. It must stay false when stat fails, when the
        // path is no character device and when the driver has no UART behind it.
        bool opened;
        // Holders matter after a successful open too: a program that took no lock does not stop
        // the open, but both would then read from the same device.
        std::vector<int> holderPids;
        // Expected only for the adapter with a latency timer, and only when low latency cannot be
        // counted on: the open failed, or it succeeded but the driver did not answer the serial
        // request. The ttyACM0 rows have no timer and therefore no note.
        std::string latencyNote;
    };
    // dialout is left out, so this user is offered the usermod command when the device belongs to
    // that group.
    const std::vector<gid_t> operatorGroups{kOperatorGroup, kPlugdev};
    // Also used for /dev/ttyS1, where opening would succeed: the absent status there must come
    // from the port's description in sysfs, not from a failed open.
    const FakeDevice openable{0, kCharDevice, kOpens};
    // The rows follow the ways an inspection can end. Before opening, a missing device, a port
    // without hardware or an ordinary file settles the status. A failed open is then sorted by its
    // error: EACCES and EPERM to NoPermission, EWOULDBLOCK and EBUSY to InUse, EIO to Unusable
    // with the system's own text. NoPermission splits further by what would help: joining the
    // group, logging in again, or asking the administrator. Group root gets the last answer
    // although its mode would let members in, so nobody is told to join it.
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
        // A new system for each row, because `opened` collects calls and must start empty.
        FakeSystem system;
        // Stored under the mapped path itself, which works here because none of these rows names a
        // device by a link.
        system.devices[c.device] = c.fake;
        system.user = c.user;
        system.groups = c.groups;
        // COM33 is used for each row, whatever the device, so the number in the reasons comes from
        // the argument and not from the path.
        const PortReport report = InspectPort(33, c.device, system.View(c.ownPid));
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.reason, c.reason);
        // Comparing the whole list also catches a second open of the same device, not just a
        // missing or unwanted one.
        EXPECT_EQ(system.opened,
                  c.opened ? std::vector<std::string>{c.device} : std::vector<std::string>{});
        std::vector<int> pids;
        // Without holders this loop checks nothing; the comparison of pids below is what notices a
        // holder that was missed or wrongly added.
        for (const PortHolder& holder : report.holders) {
            pids.push_back(holder.pid);
            EXPECT_EQ(holder.name, "gpslogger");
        }
        EXPECT_EQ(pids, c.holderPids);
        EXPECT_EQ(report.latencyNote, c.latencyNote);
    }
}

}  // namespace

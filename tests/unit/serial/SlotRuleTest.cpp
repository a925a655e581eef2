// The udev rule that gives a port's slot a stable name, for the fixture tree's USB adapter, USB
// modem-class receiver and built-in UART (tests/data/sysroot, see its README), by place and by
// the adapter's serial number; and the names and values a rule must never take.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "serial/ports/SlotRule.h"

namespace {

// Checks the udev rule text that MakeSlotRule writes, and the words in which it refuses. In each
// case a SlotIdentity, read by ReadSlotIdentity through a SystemView on the fixture tree and in
// some cases altered afterwards, goes into MakeSlotRule with a slot name and a SlotMatch. The
// result carries either a text or an error, and the tests check that the other one is empty. Whole
// strings are compared, so a change of wording in the rule or in a refusal has to be made here as
// well.
const std::string kRoot = VELNOR_SYSROOT_DIR;
// Ends every expected rule. It opens with a comma because it continues the match keys on the same
// line, and it holds the slot name bench-1, so a case that uses it must ask for that slot.
const std::string kActions =
    ", SYMLINK+=\"velnor/bench-1\", GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
// Both lines of a rule's heading start with '#', so udev skips them when the text is saved as it
// stands.
const std::string kSave =
    "# Save as /etc/udev/rules.d/70-velnor-bench-1.rules, then: sudo udevadm control --reload "
    "&& sudo udevadm trigger --subsystem-match=tty\n";

// Redirects just the two roots; the other members stay as Real() sets them, so a test that needs a
// certain stat result replaces statDevice itself.
SystemView FixtureView() {
    SystemView view = SystemView::Real();
    view.sysfsRoot = kRoot + "/sys";
    view.devRoot = kRoot + "/dev";
    return view;
}

TEST(SlotRuleTest, RulesNameThePlaceOrTheAdapter) {
    struct Case {
        const char* name;
        std::string device;
        SlotMatch match;
        std::string rule;
    };
    // A by-path link name is taken apart for the rule: pci-0000:00:14.0-usb-0:1:1.0-port0 gives
    // ID_PATH pci-0000:00:14.0-usb-0:1:1.0 and .ID_PORT 0. The ACM receiver's link has no -port
    // suffix, so its whole name is the ID_PATH.
    const Case kCases[] = {
        {"a USB serial adapter by its place", "/dev/ttyUSB0", SlotMatch::Place,
         "# Velnor Update slot bench-1: the place "
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 (now /dev/ttyUSB0).\n" +
             kSave +
             "SUBSYSTEM==\"tty\", ENV{ID_PATH}==\"pci-0000:00:14.0-usb-0:1:1.0\", "
             "ENV{.ID_PORT}==\"0\"" +
             kActions},
        {"a USB serial adapter by its serial number", "/dev/ttyUSB0", SlotMatch::SerialNumber,
         "# Velnor Update slot bench-1: the USB adapter 0403:6001 with serial number A12BC3DE, "
         "wherever it is plugged in (now /dev/ttyUSB0).\n" +
             kSave +
             "SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6001\", "
             "ENV{ID_SERIAL_SHORT}==\"A12BC3DE\", ENV{ID_USB_INTERFACE_NUM}==\"00\"" +
             kActions},
        {"a modem-class receiver (ACM) by its place, which has no port number", "/dev/ttyACM0",
         SlotMatch::Place,
         "# Velnor Update slot bench-1: the place "
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0 (now /dev/ttyACM0).\n" +
             kSave +
             "SUBSYSTEM==\"tty\", ENV{ID_PATH}==\"pci-0000:00:14.0-usb-0:2:1.0\", "
             "ENV{.ID_PORT}==\"\"" +
             kActions},
        {"a built-in UART by its kernel name", "/dev/ttyS0", SlotMatch::Place,
         "# Velnor Update slot bench-1: the built-in port ttyS0 (now /dev/ttyS0).\n" + kSave +
             "SUBSYSTEM==\"tty\", KERNEL==\"ttyS0\"" + kActions},
    };
    for (const Case& c : kCases) {
        const SlotRule rule =
            MakeSlotRule(ReadSlotIdentity(c.device, FixtureView()), "bench-1", c.match);
        EXPECT_EQ(rule.error, "") << c.name;
        EXPECT_EQ(rule.text, c.rule) << c.name;
    }
}

TEST(SlotRuleTest, WhatARuleCannotHoldIsRefused) {
    SlotIdentity usb = ReadSlotIdentity("/dev/ttyUSB0", FixtureView());
    SlotIdentity hostile = usb;
    // The quote would end the ID_PATH value and turn the rest into a RUN key of its own. The
    // -port0 ending keeps the shape of a real link name, so the characters are what must get it
    // refused.
    hostile.byPath = "pci-0\", RUN+=\"/bin/sh-port0";
    SlotIdentity noSerial = usb;
    noSerial.usb->serialNumber.clear();
    SlotIdentity brokenPath = usb;
    // The device path is repeated in the rule's '#' line, where a line break would end the comment
    // and make the rest a rule line.
    brokenPath.device = "/dev/tty\nSUBSYSTEM==\"tty\"";
    struct Case {
        const char* name;
        SlotIdentity identity;
        std::string slot;
        SlotMatch match;
        std::string error;
    };
    const Case kCases[] = {
        {"a slot name with a quote", usb, "a\"b", SlotMatch::Place,
         "the slot name must be 1 to 64 letters, digits, '.', '_' or '-', beginning with a letter "
         "or a digit"},
        {"a slot name that climbs out of /dev/velnor", usb, "../x", SlotMatch::Place,
         "the slot name must be 1 to 64 letters, digits, '.', '_' or '-', beginning with a letter "
         "or a digit"},
        {"an empty slot name", usb, "", SlotMatch::Place,
         "the slot name must be 1 to 64 letters, digits, '.', '_' or '-', beginning with a letter "
         "or a digit"},
        {"a place with a quote in its link name", hostile, "bench-1", SlotMatch::Place,
         "/dev/ttyUSB0's place has characters a rule cannot hold"},
        {"an adapter without a serial number", noSerial, "bench-1", SlotMatch::SerialNumber,
         "/dev/ttyUSB0 reports no USB serial number; name its place instead (leave out "
         "--by-serial)"},
        {"a device path with a line break", brokenPath, "bench-1", SlotMatch::Place,
         "the device's path holds control characters; name the device by another path"},
    };
    for (const Case& c : kCases) {
        const SlotRule rule = MakeSlotRule(c.identity, c.slot, c.match);
        // A refusal must leave no partial text that could be saved as a rule.
        EXPECT_EQ(rule.text, "") << c.name;
        EXPECT_EQ(rule.error, c.error) << c.name;
    }
}

// A path that is no port of the hardware is refused in words that say what it is, as stat finds
// it, and what to name instead.
TEST(SlotRuleTest, WhatIsNoHardwarePortIsNamedForWhatItIs) {
    // Ends each refusal below except the one for ENOENT, which carries its own advice.
    const std::string instead = "; name the adapter's device, such as /dev/ttyUSB0";
    struct Case {
        std::string device;
        int statError;
        mode_t mode;
        std::string error;
    };
    const Case kCases[] = {
        {"/dev/ttyUSB7", ENOENT, 0,
         "/dev/ttyUSB7: no such device; plug the adapter in, or name its device, such as "
         "/dev/ttyUSB0 (velnor ports lists the ports)"},
        {"/dev/null", 0, S_IFCHR | 0666,
         "/dev/null is a character device that is not a terminal, not a serial port" + instead},
        {"/tmp/bench/line", 0, S_IFIFO | 0600,
         "/tmp/bench/line is a named pipe, not a serial port" + instead},
        {"/tmp/bench/capture", 0, S_IFREG | 0600,
         "/tmp/bench/capture is a regular file, not a serial port" + instead},
        {"/dev/serial", 0, S_IFDIR | 0755, "/dev/serial is a folder, not a serial port" + instead},
        {"/dev/ttyUSB9", EACCES, 0,
         "/dev/ttyUSB9 cannot be looked at (Permission denied)" + instead},
        {"/dev/pts/3", 0, S_IFCHR | 0620,
         "/dev/pts/3 is no serial port of this computer's hardware (a pseudo-terminal has no "
         "place)" +
             instead},
    };
    for (const Case& c : kCases) {
        SystemView view = FixtureView();
        // Stands in for stat so that the outcome does not depend on what the test machine has at
        // these paths. The return value is an errno, with 0 for success, and the path must arrive
        // exactly as the caller named it.
        view.statDevice = [&c](const std::string& path, DeviceStat& stat) {
            EXPECT_EQ(path, c.device);
            // True for /dev/null and /dev/pts/3 alike, so their different refusals must rest on
            // more than this flag.
            stat.isCharDevice = S_ISCHR(c.mode);
            stat.mode = c.mode;
            return c.statError;
        };
        const SlotRule rule =
            MakeSlotRule(ReadSlotIdentity(c.device, view), "bench-1", SlotMatch::Place);
        EXPECT_EQ(rule.text, "") << c.device;
        EXPECT_EQ(rule.error, c.error) << c.device;
    }
}

}  // namespace

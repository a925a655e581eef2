// The active system console is found from sysfs and never taken for a port.

#include <gtest/gtest.h>

#include "serial/SystemConsole.h"
#include "serial/ports/PortReport.h"

namespace {

// Checks that the console devices are read from a sysfs fixture and that a port found among them
// is refused unopened. Both tests start from the view built here, whose checkOpen fails the test
// if it is called. InspectPort must therefore reach Unusable from the console list alone.
SystemView ConsoleFixture() {
    SystemView system = SystemView::Real();
    system.sysfsRoot = VELNOR_CONSOLE_SYSFS_DIR;
    // Nothing may be opened: a call here is a fault.
    system.checkOpen = [](const std::string& path) -> CPosixDevice::OpenCheck {
        ADD_FAILURE() << "opened " << path;
        return {};
    };
    return system;
}

TEST(SystemConsole, TheActiveConsolesAreNamedAndRecognised) {
    const SystemView system = ConsoleFixture();
    EXPECT_EQ(SystemConsoleDevices(system), (std::vector<std::string>{"/dev/tty0", "/dev/ttyS0"}));
    EXPECT_TRUE(IsSystemConsole("/dev/ttyS0", system));
    EXPECT_FALSE(IsSystemConsole("/dev/ttyS1", system));
    EXPECT_FALSE(IsSystemConsole("rfc2217://127.0.0.1:4001", system));
    // Without a sysfs tree no console can be found, and the answer is then false even for the
    // device recognised above.
    SystemView none = system;
    none.sysfsRoot = "/nonexistent";
    EXPECT_FALSE(IsSystemConsole("/dev/ttyS0", none));
}

TEST(SystemConsole, InspectingItOpensNothingAndSaysSo) {
    const PortReport report = InspectPort(1, "/dev/ttyS0", ConsoleFixture());
    EXPECT_EQ(report.status, PortStatus::Unusable);
    EXPECT_EQ(report.reason,
              "COM1 (/dev/ttyS0) is the system console: it is never opened; map COM1 to the "
              "receiver's device in the Ports settings, or name that device.");
}

}  // namespace

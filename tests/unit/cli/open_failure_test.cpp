// Why a port could not be opened, as velnor words it: the inspector's sentence, but a port named
// by a path or address no map numbers is named by that path, with advice about the path.

#include <gtest/gtest.h>

#include "portrun/OpenFailure.h"

namespace {

// Hand-made SerialOpenResult values go to DescribeOpenFailure, and both the reason code and the
// full sentence are compared. No port is opened here: a remote refusal, an errno value or the
// console flag stands for the outcome. The same failure is repeated under different PortNaming
// values, because the naming decides the label and the advice while the reason stays the same.
SerialOpenResult Refused(const std::string& address) {
    SerialOpenResult open;
    open.device = address;
    open.remoteFault = RemoteFault::Refused;
    return open;
}

// Takes an errno value such as ENOENT and leaves remoteFault at its default, so the failure reads
// as that of a local device.
SerialOpenResult Failed(const std::string& path, int error) {
    SerialOpenResult open;
    open.device = path;
    open.openError = error;
    return open;
}

TEST(OpenFailureTest, APortNamedByItsPathIsNamedSoAndAdvisedAboutThePath) {
    // Must name nothing on the machine that runs the test, because the description is given
    // SystemView::Real().
    const std::string absent = "/nonexistent-velnor-test/ttyUSB9";
    // Only the console flag is set, with no errno, so the SystemConsole reason has to come from
    // the flag.
    SerialOpenResult console;
    console.device = "/dev/ttyS0";
    console.systemConsole = true;
    struct Case {
        const char* name;
        SerialOpenResult open;
        int comNumber;
        // ComName and Path both give the label "COM42 (path)" but differ in advice: remap the
        // number, or check the path. PathOnly leaves the number out, so 161 appears nowhere in its
        // sentence.
        PortNaming naming;
        FailureReason reason;
        std::string text;
    };
    const Case kCases[] = {
        {"a mapped remote port keeps its COM label", Refused("rfc2217://bench-3:4001"), 5,
         PortNaming::ComName, FailureReason::NoDevice,
         "COM5 (rfc2217://bench-3:4001) is absent: the connection was refused; check that the "
         "server runs and serves this TCP port."},
        {"a remote port numbered for the run only: the address alone",
         Refused("rfc2217://bench-3:4001"), 161, PortNaming::PathOnly, FailureReason::NoDevice,
         "rfc2217://bench-3:4001 is absent: the connection was refused; check that the server "
         "runs and serves this TCP port."},
        {"COM42 typed, its device absent: map the number elsewhere", Failed(absent, ENOENT), 42,
         PortNaming::ComName, FailureReason::NoDevice,
         "COM42 (" + absent +
             ") is absent: there is no such device; plug the receiver's adapter in, or map COM42 "
             "to another device in the Ports settings."},
        // Typed as a path the fixed table numbers (/dev/ttyUSB9 is COM42): mapping COM42
        // elsewhere would not change the path typed.
        {"a numbered path typed, absent: check the path", Failed(absent, ENOENT), 42,
         PortNaming::Path, FailureReason::NoDevice,
         "COM42 (" + absent +
             ") is absent: there is no such device; check the path (ls /dev/serial/by-id shows "
             "the USB serial adapters plugged in), or plug the receiver's adapter in."},
        {"a path typed that no map numbers, absent: the path alone", Failed(absent, ENOENT), 42,
         PortNaming::PathOnly, FailureReason::NoDevice,
         absent + " is absent: there is no such device; check the path (ls /dev/serial/by-id shows "
                  "the USB serial adapters plugged in), or plug the receiver's adapter in."},
        {"the system console named by its path", console, 3, PortNaming::PathOnly,
         FailureReason::SystemConsole,
         "/dev/ttyS0 is the system console: it is never opened; name the receiver's device "
         "instead."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const OpenFailureText failure =
            DescribeOpenFailure(c.open, c.comNumber, c.open.device, c.naming, SystemView::Real());
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.text, c.text);
    }
}

}  // namespace

#pragma once
// What failed on a port, as values: the step or call, the system's error and the port. The
// sentences the operator reads are made from these in one place (FailureTexts.h).

#include <cstdint>
#include <string>

// A step of setting up or changing a local terminal.
enum class DeviceStep {
    MakeReadsNonBlocking,  // reads that never wait for the line
    ReadLineState,         // the line settings the device has
    TakeLinkSettings,      // the settings asked for name no line (LinkSettings.h)
    WriteLineState,        // the new line settings
};

struct DeviceStepFailure {
    DeviceStep step = DeviceStep::ReadLineState;
    int error = 0;  // errno of the failed call; EINVAL when the settings themselves are unusable
    std::int32_t portNumber = 0;
};

// A speed change that did not happen.
struct SpeedChangeFailure {
    enum class Kind {
        DeviceStep,     // a local terminal's step failed: deviceStep
        NotConfirmed,   // an RFC 2217 server did not answer within boundMs
        Refused,        // an RFC 2217 server answered with another speed: answer
        FixedOnServer,  // a raw TCP port keeps the speed its server has
    };
    Kind kind = Kind::DeviceStep;
    DeviceStepFailure deviceStep;
    std::string address;         // a remote port's address text
    std::uint32_t baudRate = 0;  // the speed asked for
    std::uint32_t answer = 0;
    long long boundMs = 0;
};

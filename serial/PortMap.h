#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

// Turns the COM numbers the operator sees into device paths.
//
// When configured entries exist (the settings group "Ports", COM<n>=<path>), exactly those are
// the ports and no other number has a device. Otherwise a fixed table applies, so that a stored
// COM number always names the same device:
//   COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31,
//   COM97-128 /dev/ttyAMA0-31, COM129-160 /dev/rfcomm0-31; higher numbers have none.
//
// Threads: any thread may read; SetConfigured may run at any time (the application calls it
// once at start-up, tests call it per case).
class CPortMap {
public:
    // Replaces the configured entries (key: the n of COMn). An empty map brings the fixed table
    // back.
    void SetConfigured(std::map<int, std::string> entries);
    std::optional<std::string> DevicePath(int comNumber) const;

    // The one map the serial port object and the port probe use.
    static CPortMap& Process();

private:
    mutable std::shared_mutex guard;
    std::map<int, std::string> configured;
};

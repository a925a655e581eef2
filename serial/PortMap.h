#pragma once

#include <map>
#include <optional>
#include <string>

// Turns the COM numbers the operator sees into device paths.
//
// The map is in one of two states:
//  - the fixed table (the state a new map starts in, and the one UseFixedTable brings back), so
//    that a stored COM number always names the same device:
//      COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31,
//      COM97-128 /dev/ttyAMA0-31, COM129-160 /dev/rfcomm0-31; higher numbers have none.
//  - configured (the settings group "Ports", COM<n>=<path>): exactly the entries given are the
//    ports and no other number has a device. Configured with no entries means no ports at all:
//    a Ports group whose every entry was left out must not open the machine's serial devices.
//
// A plain value: each front end builds its map from the settings (its Ports group) and hands it
// to what opens and probes ports (the session, the port probe, the transport factory); a test
// builds its own. Threads: a map that is no longer changed may be read from any thread.
class CPortMap {
public:
    // The fixed table is the map: every COM number in it has its device.
    void UseFixedTable();
    // Exactly these entries are the map (key: the n of COMn), even none.
    void SetConfigured(std::map<int, std::string> entries);

    // True while the fixed table is in use.
    bool UsesFixedTable() const;
    // The device path of COM `comNumber`; nothing when that number has no device.
    std::optional<std::string> DevicePath(int comNumber) const;

private:
    // Nothing: the fixed table.
    std::optional<std::map<int, std::string>> configured;
};

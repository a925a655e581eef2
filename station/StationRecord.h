#pragma once
// One update a station ran, as its record in the --log file: one JSON Lines object, schema in
// docs/cli.md. Pure formatting; any thread.

#include <cstdint>
#include <string>

#include "portrun/PortRunStatus.h"

inline constexpr int kStationRecordSchema = 1;

struct StationDeviceIdentity {
    std::string address;    // the device path the port opens (as written, or as mapped)
    std::string byId;       // a /dev/serial/by-id name of the device; empty when none
    std::string usbSerial;  // the USB serial number sysfs reports; empty when none
};

struct StationRecord {
    std::string time;  // when the update ended, UTC, ISO 8601 ("2026-12-15T14:03:07.125Z")
    std::string host;
    std::string port;            // as written, or the watched device's path
    std::uint64_t receiver = 0;  // the port's receiver sequence number, from 1
    StationDeviceIdentity device;
    PortRunStatus update;  // board, identity, blocks sent, reason ...
    double seconds = 0;    // from the receiver's answer to the end
};

// The JSON text of the record, without a line end.
std::string FormatStationRecord(const StationRecord& record);

// "completed", "failed" or "interrupted".
const char* StationResult(const PortRunStatus& update);

// What the system knows about the device at `address` now: a by-id name and the USB serial
// number (reads /dev/serial/by-id and sysfs; opens nothing).
StationDeviceIdentity IdentifyDevice(const std::string& address);

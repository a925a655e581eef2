#pragma once
// One update a station ran, as its record in the --log file: one JSON Lines object, schema in
// docs/cli.md. Pure formatting; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "portrun/PortRunStatus.h"
#include "serial/SystemView.h"
#include "station/StationOptions.h"

// 2: the tool, the receiver's reply and banner, the tags, the port's stable name and the last
// hook's failure were added.
// 3: the reply, the banner and the tags are written with RecordBytes, so that every byte reads
// back.
inline constexpr int kStationRecordSchema = 3;

struct StationDeviceIdentity {
    std::string address;    // the device path the port opens (as written, or as mapped)
    std::string byId;       // a /dev/serial/by-id name of the device; empty when none
    std::string byPath;     // a /dev/serial/by-path name (the physical slot); empty when none
    std::string usbSerial;  // the USB serial number sysfs reports; empty when none
};

// What the receiver said when it answered the probe.
struct StationReceiverWords {
    std::string reply;   // its whole reply, as received; empty when none was heard
    std::string banner;  // the boot banner before it; empty when none
};

struct StationRecord {
    std::string time;  // when the update ended, UTC, ISO 8601 ("2026-12-15T14:03:07.125Z")
    std::string host;
    std::string toolVersion;     // "6.5.2"
    std::string toolCommit;      // "3a5679e"; empty when unknown
    std::string port;            // as written, or the watched device's path
    std::uint64_t receiver = 0;  // the port's receiver sequence number, from 1
    StationDeviceIdentity device;
    StationReceiverWords words;
    std::vector<StationTag> tags;
    PortRunStatus update;     // board, identity, blocks sent, reason ...
    double seconds = 0;       // from the receiver's answer to the end
    std::string hookFailure;  // how the port's last --on-result run failed; empty when it did not
};

// The JSON text of the record, without a line end.
std::string FormatStationRecord(const StationRecord& record);

// Bytes from outside (the receiver's reply and banner, the --tag values) as the record's text:
// well-formed UTF-8 passes through, and every byte that is not part of it, and the backslash
// itself, is written as \xNN (two upper-case hex digits). A reader gets the bytes back by
// turning every \xNN of the string into the byte NN: a byte 0xFF ("\xFF") and the character
// U+00FF ("ÿ") stay apart, as JSON's own escapes alone could not keep them.
std::string RecordBytes(std::string_view bytes);

// "completed", "failed" or "interrupted".
const char* StationResult(const PortRunStatus& update);

// The port's name that stays with its place: the device's by-path name, else its by-id name,
// else the address it was opened at.
const std::string& StablePortName(const StationDeviceIdentity& device);

// What the system knows about the device at `address` now: its by-id and by-path names and the
// USB serial number (reads /dev/serial and sysfs; opens nothing).
StationDeviceIdentity IdentifyDevice(const std::string& address,
                                     const SystemView& system = SystemView::Real());

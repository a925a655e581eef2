#pragma once
// A station's configuration file, as a line PC keeps one per bench
// (/etc/velnor/station/NAME.conf, read by `velnor station --config FILE`):
//
//   # Bench 3 of line B
//   [Station]
//   Port=COM1                        one port a line, as velnor station takes them
//   Watch=/dev/serial/by-id/usb-*    devices that appear become ports
//   Firmware=/srv/velnor/6.7.0       a firmware folder instead of the built-in images
//   TrustedKey=/etc/velnor/release.pub
//   ExpectBoard=1903,TM3A
//   Log=/var/log/velnor/bench-3.jsonl
//   ReplyTimeout=10
//   CompletionTimeout=300
//   Metrics=9464
//   Tag=line=B                       repeatable
//   OnResult=/usr/local/bin/mes-report --bench 3
//   OnResultTimeout=30
//
// Every entry is one of `velnor station`'s options under another name (Port the ports named on
// its command line); each is checked as that option is. Lines are `Key=Value` (blanks around
// either trimmed), `[Station]` the only group, `#` or `;` starting a comment line. Keys that
// may be given once are refused when given twice.
//
// Nothing here runs the station: the entries come out in order with their line numbers, and a
// fault names the file and the line.
//
// Threads: any.

#include <cstddef>
#include <string>
#include <vector>

struct StationConfigEntry {
    int line = 0;
    std::string key;    // as written in the file, one of kStationConfigKeys
    std::string value;  // blanks at both ends trimmed
};

struct StationConfig {
    std::vector<StationConfigEntry> entries;  // in the file's order
    // "FILE:LINE: what is wrong; what to do", or "cannot read FILE: why"; empty when sound.
    std::string error;
};

// The keys a station's configuration takes, and whether each may be repeated.
struct StationConfigKey {
    const char* name;
    bool repeatable;
};
extern const std::vector<StationConfigKey> kStationConfigKeys;

// A configuration file is a few hundred bytes; one far larger is not one.
inline constexpr std::size_t kLargestStationConfig = 64 * 1024;

StationConfig ReadStationConfig(const std::string& path);
// The same for text already read; `name` names it in messages.
StationConfig ParseStationConfig(const std::string& text, const std::string& name);

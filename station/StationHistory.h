#pragma once
// What a station's log already holds, read when the station starts so that its counts go on
// where the last run left them: the receivers per port (their numbers stay unique on a port),
// and the completed, failed and interrupted updates per port and per board.
//
// The read is bounded: of a log larger than kHistoryBytes only the last kHistoryBytes are read
// (the counts then begin there, and `cutShort` says so). A line that is no record (damaged, or
// of a schema newer than this station reads) is skipped and counted in `unreadable`; a front end
// warns once. Records of schema 1 and 2 are read; a note (StationLogNote.h) is passed over.
//
// Pure reading; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "station/StationPort.h"

inline constexpr std::uintmax_t kHistoryBytes = 64ull * 1024 * 1024;

struct StationHistory {
    // One row per port name, in the order they first appear: `receiver` is the highest receiver
    // number recorded; the counts and `boards` as a port's; nothing else is set.
    std::vector<StationPortStatus> ports;
    std::uint64_t records = 0;     // records counted
    std::uint64_t unreadable = 0;  // lines skipped
    bool cutShort = false;         // the log was larger than the bound: its start was not read
    std::string error;             // the log exists but could not be read; empty otherwise
};

// A log that does not exist yet has no history (and no error).
StationHistory ReadStationHistory(const std::string& path,
                                  std::uintmax_t mostBytes = kHistoryBytes);

// Counts `record` (one line, without its line end) into `history`: false when it is no record
// this station reads.
bool CountStationRecord(const std::string& line, StationHistory& history);

// `status`'s counts added to `total`'s (the port, device and phase of `total` stay).
void AddStationCounts(StationPortStatus& total, const StationPortStatus& status);

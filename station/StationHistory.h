#pragma once
// What a station's log already holds, read when the station starts so that its counts go on
// where the last run left them: the receivers per port (their numbers stay unique on a port),
// and the completed, failed and interrupted updates per port and per board.
//
// The counts are bounded: of a log larger than kHistoryBytes only the last kHistoryBytes are
// counted (the counts then begin there, and `cutShort` says so). The receiver numbers are not:
// the part before the bound is read too, in pieces, for the highest number of each port
// (`earlierReceivers`), so that a port the last kHistoryBytes do not name still numbers on. A
// line that is no record (damaged, or of a schema newer than this station reads) is skipped and
// counted in `unreadable`; a front end warns once. Records of schema 1 to 3 are read; a note
// (StationLogNote.h) is passed over.
//
// The read takes time in proportion to the log's size, whatever the number of its ports.
//
// Pure reading; any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "station/StationPort.h"

inline constexpr std::uintmax_t kHistoryBytes = 64ull * 1024 * 1024;

struct StationHistory {
    // One row per port name, in the order they first appear: `receiver` is the highest receiver
    // number recorded; the counts and `boards` as a port's; nothing else is set.
    std::vector<StationPortStatus> ports;
    // Only when `cutShort`: the highest receiver number of each port in the part before the
    // bound (not counted otherwise).
    std::map<std::string, std::uint64_t, std::less<>> earlierReceivers;
    std::uint64_t records = 0;     // records counted
    std::uint64_t unreadable = 0;  // lines skipped
    bool cutShort = false;         // the log was larger than the bound: its start was not counted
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

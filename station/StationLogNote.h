#pragma once
// Lines of the --log file that are no record of an update: a note carries `kind` (a record never
// does), so that a reader tells the two apart and counts no receiver for a note. Schema as the
// records', in docs/cli.md.
//
//   kind "hook-failure": runs of a port's --on-result program that failed after the port's last
//   record, when no record of that port follows to note them (the port ended): `hook_failure` as
//   in a record ("receiver 3: notify exited with status 1; ...").
//
// Pure; any thread.

#include <string>
#include <string_view>

#include "station/StationRecord.h"

inline constexpr char kHookFailureKind[] = "hook-failure";

// The note of `failures` (as a record's hook_failure), of the port `base` is a record of (its
// host, tool, port and device), at `time` (UTC, ISO 8601). Without a line end.
std::string FormatHookFailureNote(const StationRecord& base, const std::string& time,
                                  const std::string& failures);

// Whether `line` is a note (one JSON object with a string `kind`), of any kind: a reader skips
// kinds it does not know, as no record and no damage.
bool IsStationLogNote(std::string_view line);

#pragma once
// The JSON Lines objects the command line prints with --json: one object per port event, and a
// summary object at the end. Each carries the schema version, so that scripts can tell a change
// of format, and the time it happened (`time`, right after `event`). Pure functions of
// PortRunStatus values and that time, as the text formats are (Formatting.h).

#include <string>
#include <vector>

#include "cli/update/PortEvent.h"
#include "portrun/JsonWriter.h"
#include "portrun/PortRunStatus.h"
#include "portrun/UtcTime.h"

inline constexpr int kJsonSchemaVersion = 1;
// The fields every event opens with: the schema, the port as written, the event's name and when
// it happened.
CJsonObject EventObject(const std::string& port, const char* event, WallTime when);
// The fields every summary line opens with: the schema, no port, "summary", the time, the exit
// status.
CJsonObject SummaryEvent(int exitStatus, WallTime when);
std::string FormatEventJson(PortEvent event, const PortRunStatus& status, WallTime when);
std::string FormatSummaryJson(const std::vector<PortRunStatus>& ports, int exitStatus,
                              WallTime when);

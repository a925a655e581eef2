#pragma once
// The JSON Lines objects the command line prints with --json: one object per port event, and a
// summary object at the end. Each carries the schema version, so that scripts can tell a change
// of format. Pure functions of PortRunStatus values, as the text formats are (Formatting.h).

#include <string>
#include <vector>

#include "cli/JsonWriter.h"
#include "cli/PortEvent.h"
#include "cli/PortRunStatus.h"

inline constexpr int kJsonSchemaVersion = 1;
// The fields every summary line opens with: the schema, no port, "summary", the exit status.
CJsonObject SummaryEvent(int exitStatus);
std::string FormatEventJson(PortEvent event, const PortRunStatus& status);
std::string FormatSummaryJson(const std::vector<PortRunStatus>& ports, int exitStatus);

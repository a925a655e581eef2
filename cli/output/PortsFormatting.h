#pragma once
// The text and the JSON Lines of `velnor ports` (docs/cli.md): pure functions of the inspector's
// reports, so that every row is tested as a table of cases.
//
// Text: a table, one line per port (PORT, DEVICE, STATUS, DRIVER, USB, LATENCY), with lines
// below a port for its /dev/serial/by-id names, its USB adapter, the reason when it is not free
// and the latency note. Every text that comes from outside (paths, adapter strings, program
// names) is printed through PrintableText. JSON: one object per port, then a summary object.

#include <string>
#include <string_view>

#include "cli/ports/PortsListing.h"

// "free", "absent", "no-permission", "in-use", "unusable": the status codes of the JSON rows.
std::string_view PortStatusCode(PortStatus status);

// The whole text output: the table (when there is a row) and the closing note, if any.
std::string FormatPortsText(const PortsListing& listing);

// One port's JSON object, without a line end.
std::string FormatPortJson(const PortReport& report);
// The last JSON object: where the ports came from and how many rows were listed or left out.
std::string FormatPortsSummaryJson(const PortsListing& listing);

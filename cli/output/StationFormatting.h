#pragma once
// The text `velnor station` prints: one port's line on a terminal, the plain line per event,
// the JSON Lines events and the summary (counts per port and per board). Pure functions of
// StationPortStatus values; text from outside (device paths, board codes) is made safe to print
// (TerminalText.h).

#include <string>
#include <vector>

#include "portrun/UtcTime.h"
#include "station/StationPort.h"

// "COM1  updating 1903 H  42%  0:05 left  completed 3  failed 0  last: completed 1903 H 9.4 s";
// the port's name padded to `portWidth` columns.
std::string FormatStationLine(const StationPortStatus& status, std::size_t portWidth);

// The plain line of an event (standard output), empty when the event has none. Failures are
// worded by FormatStationMessage.
std::string FormatStationEventLine(StationEventKind kind, const StationPortStatus& status);

// What the operator must hear on standard error about an event (a failed update, a port that
// cannot be opened, a record that could not be written), empty when nothing.
std::string FormatStationMessage(StationEventKind kind, const StationPortStatus& status,
                                 const std::string& logPath);

// The event as `velnor update` writes it (schema 1, the time it happened), with "receiver"
// added.
std::string FormatStationEventJson(StationEventKind kind, const StationPortStatus& status,
                                   WallTime when);

// Counts per port, then per board; fitted to a terminal `columns` wide (0: no limit) by
// shortening the ports' names and devices in the middle, then by leaving out the columns that
// matter least (TextTable.h).
std::string FormatStationSummaryTable(const std::vector<StationPortStatus>& ports,
                                      std::size_t columns = 0);
// `sinceLogBegan`: the same with the log's counts from before this run ("since_log_began"; null
// when empty).
std::string FormatStationSummaryJson(const std::vector<StationPortStatus>& ports, int exitStatus,
                                     WallTime when,
                                     const std::vector<StationPortStatus>& sinceLogBegan = {});

#pragma once
// The text the command line prints about ports: the progress line redrawn on a terminal, the
// plain line per milestone otherwise and the summary table (the words they share, the failure
// message among them, are the port run's: portrun/RunWords.h). Pure functions
// of PortRunStatus values, so that every format is tested as a table of cases.

#include <string>
#include <vector>

#include "cli/output/JsonLines.h"
#include "cli/update/PortEvent.h"
#include "portrun/PortRunStatus.h"
#include "portrun/RunWords.h"

// One port's line on a terminal, `portWidth` wide for the port's name:
// "COM1   1903  H   42%  260/615  1.2 kB/s  0:05 left"; after the last block of a dual-mode
// update "COM1   1300  dual waiting for the receiver to finish, up to 5:00".
std::string FormatProgressLine(const PortRunStatus& status, std::size_t portWidth);

// The plain line for a milestone when standard output is not a terminal, such as
// "COM1: identified board 1903 (PV8), image H at 9600 baud, 615 blocks".
std::string FormatMilestoneLine(PortEvent event, const PortRunStatus& status);

// The summary table with a heading line: port, device, board, image, blocks, seconds, result;
// fitted to a terminal `columns` wide (0: no limit) by shortening the ports' names and devices in
// the middle, then by leaving out the columns that matter least (TextTable.h).
std::string FormatSummaryTable(const std::vector<PortRunStatus>& ports, std::size_t columns = 0);

// The line that ends a run a Ctrl+C stopped: which ports it interrupted.
std::string InterruptedLine(const std::vector<PortRunStatus>& ports);

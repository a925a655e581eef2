#pragma once
// The text the command line prints about ports: the progress line redrawn on a terminal, the
// plain line per milestone otherwise, the failure message and the summary table. Pure functions
// of PortRunStatus values, so that every format is tested as a table of cases.

#include <string>
#include <vector>

#include "cli/JsonLines.h"
#include "cli/PortEvent.h"
#include "cli/PortRunStatus.h"

// "12.3 s" below a minute, "1:05" (minutes:seconds) from there.
std::string FormatDuration(double seconds);
// "950 B/s", "11.2 kB/s".
std::string FormatRate(double bytesPerSecond);
// "H", "dual" for the two-part update, "-" before the image is known.
std::string ImageName(const PortRunStatus& status);

// Every block of a dual-mode update went out: the receiver programs its flash before it reports
// completion, for up to --completion-timeout, and no percentage or time left can show that.
bool AwaitsCompletion(const PortRunStatus& status);
// "waiting for the receiver to finish, up to 5:00".
std::string CompletionWaitText(const PortRunStatus& status);

// One port's line on a terminal, `portWidth` wide for the port's name:
// "COM1   1903  H   42%  260/615  1.2 kB/s  0:05 left"; after the last block of a dual-mode
// update "COM1   1300  dual waiting for the receiver to finish, up to 5:00".
std::string FormatProgressLine(const PortRunStatus& status, std::size_t portWidth);

// The plain line for a milestone when standard output is not a terminal, such as
// "COM1: identified board 1903 (PV8), image H at 9600 baud, 615 blocks".
std::string FormatMilestoneLine(PortEvent event, const PortRunStatus& status);

// What went wrong on a failed port and what to do, one line, starting with the port's name (a
// port that could not be opened: its name as written, or the label "COM3 (/dev/ttyUSB0)" when
// it was written as that COM name).
std::string FormatFailureMessage(const PortRunStatus& status);

// The summary table with a heading line: port, device, board, image, blocks, seconds, result;
// fitted to a terminal `columns` wide where it can be (0: no limit) by shortening the ports'
// names and devices in the middle.
std::string FormatSummaryTable(const std::vector<PortRunStatus>& ports, std::size_t columns = 0);

#pragma once
// How `velnor station`'s lines look to the operator: each line that stays begins with the time
// it happened, a receiver's end says PASS or FAIL (in green or red where the terminal shows
// colour), and a failure rings the terminal's bell.
//
// Pure functions, but for ColourWanted (which reads the environment).

#include <string>

#include "portrun/UtcTime.h"

struct StationLook {
    bool colour = false;  // PASS and FAIL in colour (the lines go to a terminal that shows it)
    bool bell = false;    // a failure rings the bell (the station runs on a terminal)
    // The lines go to the systemd journal (JournalLines.h): no time stamp of their own, and a
    // failure's lines filed as errors.
    bool journal = false;
};

// "14:03:07 " (local time) before `line`.
std::string StampedLine(WallTime when, const std::string& line);

// "PASS" or "FAIL", in bold green or red with `colour`.
std::string ResultTag(bool passed, bool colour);

// Colour on a terminal unless NO_COLOR is set (to anything but the empty text) or TERM names no
// terminal that shows it (unset, empty or "dumb").
bool ColourWanted(bool toTerminal);

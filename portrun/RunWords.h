#pragma once
// The words a port's update is told in, wherever it is shown: durations, the image's name, the
// board code made safe to print, the wait for a dual-mode receiver's completion, and the failure
// message that says what went wrong and what to do. `velnor`'s lines and tables, the station's
// record and its front ends all use these, so a failure reads the same everywhere.
//
// Pure functions of PortRunStatus values; any thread.

#include <chrono>
#include <string>

#include "portrun/PortRunStatus.h"

// "12.3 s" below a minute, "1:05" (minutes:seconds) from there.
std::string FormatDuration(double seconds);
// "950 B/s", "11.2 kB/s".
std::string FormatRate(double bytesPerSecond);
// A wait as it was given: "10.0 s", "1:30", but "0.025 s" for one the tenths cannot show.
std::string WaitText(std::chrono::milliseconds wait);
// "H", "dual" for the two-part update, "-" before the image is known.
std::string ImageName(const PortRunStatus& status);
// The board code as reported, every byte outside printable ASCII as \xNN; "-" before one came.
std::string BoardText(const PortRunStatus& status);

// Every block of a dual-mode update went out: the receiver programs its flash before it reports
// completion, for up to --completion-timeout, and no percentage or time left can show that.
bool AwaitsCompletion(const PortRunStatus& status);
// "waiting for the receiver to finish, up to 5:00".
std::string CompletionWaitText(const PortRunStatus& status);

// What went wrong on a failed port and what to do, one line, starting with the port's name (a
// port that could not be opened: its name as written, or the label "COM3 (/dev/ttyUSB0)" when
// it was written as that COM name).
std::string FormatFailureMessage(const PortRunStatus& status);

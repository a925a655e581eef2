#pragma once
// Where a station's events go:
//  - Json: every event as a JSON object on standard output (progress at most every
//    kProgressPeriod per port), then the summary.
//  - Terminal: one line per port, redrawn in place; events the operator must hear appear above
//    the lines on standard error.
//  - Plain: a line per event (progress at every tenth of the blocks).
// Failures go to standard error in every mode.
//
// Threads: the main thread only.

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/RedrawnLines.h"
#include "station/StationPort.h"
#include "cli/TerminalWidth.h"

enum class StationOutputMode { Json, Terminal, Plain };

class CStationOutput {
public:
    static constexpr std::chrono::milliseconds kProgressPeriod{100};

    // `columns`: the width of the terminal standard output goes to, if it is one.
    CStationOutput(StationOutputMode mode, std::ostream& out, std::ostream& err,
                   std::string logPath, ColumnsSource columns = {});

    void OnEvent(const std::string& portKey, const CStationPort::Event& event,
                 std::chrono::steady_clock::time_point now);
    void Redraw(const std::vector<StationPortStatus>& ports);
    void Message(const std::string& text);
    void Summary(const std::vector<StationPortStatus>& ports, int exitStatus);

private:
    const StationOutputMode mode_;
    std::ostream& out_;
    std::ostream& err_;
    CRedrawnLines lines_;
    const std::string logPath_;
    std::map<std::string, std::chrono::steady_clock::time_point> lastProgress_;
};

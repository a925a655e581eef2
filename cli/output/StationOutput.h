#pragma once
// Where a station's events go:
//  - Json: every event as a JSON object on standard output (progress at most every
//    kProgressPeriod per port), then the summary.
//  - Terminal: one line per port, redrawn in place; events the operator must hear appear above
//    the lines on standard error, a receiver's end as PASS or FAIL (in colour where the terminal
//    shows it), a failure with the bell.
//  - Plain: a line per event (progress at every tenth of the blocks); a receiver's end says PASS
//    or FAIL.
// Failures go to standard error in every mode. Every line but JSON and the summary's tables
// begins with the time it happened, but in the journal, which keeps its own: there a failure's
// lines are filed as errors (JournalLines.h).
//
// Threads: the main thread only.

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/output/RedrawnLines.h"
#include "cli/output/StationLook.h"
#include "cli/output/TerminalWidth.h"
#include "station/StationPort.h"

enum class StationOutputMode { Json, Terminal, Plain };

class CStationOutput {
public:
    static constexpr std::chrono::milliseconds kProgressPeriod{100};

    // `columns`: the width of the terminal standard output goes to, if it is one.
    CStationOutput(StationOutputMode mode, std::ostream& out, std::ostream& err,
                   std::string logPath, ColumnsSource columns = {}, StationLook look = {});

    void OnEvent(const std::string& portKey, const CStationPort::Event& event,
                 std::chrono::steady_clock::time_point now);
    void Redraw(const std::vector<StationPortStatus>& ports);
    // A line for the operator on standard error, with the time unless the events are JSON;
    // `failure`: it says a receiver or a port failed.
    void Message(const std::string& text, WallTime when = std::chrono::system_clock::now(),
                 bool failure = false);
    // `sinceLogBegan`: the counts with the log's from before this run; empty when the log held
    // none (they would be this run's again).
    void Summary(const std::vector<StationPortStatus>& ports, int exitStatus,
                 const std::vector<StationPortStatus>& sinceLogBegan = {});

private:
    void Bell();
    // `line` as it is written: with the time it happened, or for the journal with its priority.
    std::string Stamped(WallTime when, const std::string& line, bool failure) const;

    const StationLook look_;
    const StationOutputMode mode_;
    std::ostream& out_;
    std::ostream& err_;
    CRedrawnLines lines_;
    const std::string logPath_;
    std::map<std::string, std::chrono::steady_clock::time_point> lastProgress_;
};

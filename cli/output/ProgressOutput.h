#pragma once
// Where the milestones and the progress of every port go, by the run's mode:
//  - Json: one JSON object per milestone on standard output; progress at most
//    kProgressPeriod apart per port.
//  - Terminal (standard output is a terminal): one line per port, redrawn in place; operator
//    messages are written above the lines on standard error.
//  - Plain (standard output is a file or pipe): a line per milestone, progress at every tenth
//    of the blocks.
//  - Quiet: nothing but failures and the call to act (standard error) until the summary.
// Failure messages and the call to switch the receivers off and on go to standard error in
// every mode: the operator must act on both.
//
// Threads: the main thread only.

#include <chrono>
#include <ostream>
#include <vector>

#include "cli/output/RedrawnLines.h"
#include "cli/output/TerminalWidth.h"
#include "cli/update/PortRun.h"

enum class OutputMode { Json, Terminal, Plain, Quiet };

class CProgressOutput {
public:
    static constexpr std::chrono::milliseconds kProgressPeriod{100};

    // `columns`: the width of the terminal standard output goes to, if it is one.
    CProgressOutput(OutputMode mode, std::ostream& out, std::ostream& err, std::size_t ports,
                    ColumnsSource columns = {});

    void OnMilestone(std::size_t port, const CPortRun::Milestone& milestone,
                     std::chrono::steady_clock::time_point now);
    // The terminal's lines, redrawn from these snapshots (other modes: nothing).
    void Redraw(const std::vector<PortRunStatus>& ports);
    // A message for the operator on standard error (above the terminal's lines).
    void Message(const std::string& text);
    void Summary(const std::vector<PortRunStatus>& ports, int exitStatus);

private:
    const OutputMode mode_;
    std::ostream& out_;
    std::ostream& err_;
    CRedrawnLines lines_;
    std::vector<std::chrono::steady_clock::time_point> lastProgress_;
};

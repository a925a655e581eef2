/*
 * Routes each port's milestones to standard output or standard error by the output mode. Operator
 * messages go out first, whatever the mode; then the mode decides whether the milestone also
 * becomes a JSON object or a plain line. In Terminal mode progress is shown by Redraw instead, and
 * Message erases those lines before it writes. Summary closes the run.
 */
#include "cli/output/ProgressOutput.h"

#include <algorithm>

#include "cli/ExitStatus.h"
#include "cli/output/Formatting.h"

CProgressOutput::CProgressOutput(OutputMode mode, std::ostream& out, std::ostream& err,
                                 std::size_t ports, ColumnsSource columns)
    : mode_(mode), out_(out), err_(err), lines_(out, std::move(columns)), lastProgress_(ports) {}

void CProgressOutput::OnMilestone(std::size_t port, const CPortRun::Milestone& milestone,
                                  std::chrono::steady_clock::time_point now) {
    const PortRunStatus& status = milestone.status;
    if (milestone.event == PortEvent::Failed) {
        Message(FormatFailureMessage(status));
    } else if (milestone.event == PortEvent::Probing) {
        // The one line the operator must act on: --quiet keeps it.
        Message(FormatMilestoneLine(PortEvent::Probing, status));
    }
    switch (mode_) {
        case OutputMode::Json:
            if (milestone.event == PortEvent::Progress) {
                // The first progress passes; later ones are measured from the last one written. At
                // 0, 60 and 110 ms, the one at 60 is dropped and the one at 110 goes out.
                if (lastProgress_[port] != std::chrono::steady_clock::time_point{} &&
                    now - lastProgress_[port] < kProgressPeriod) {
                    return;
                }
                lastProgress_[port] = now;
            }
            out_ << FormatEventJson(milestone.event, status, milestone.time) << '\n' << std::flush;
            return;
        case OutputMode::Plain:
            // Every tenth but the last, which the completion line says; a dual-mode update's
            // last says the wait for the receiver that follows.
            if (milestone.event == PortEvent::Progress && !AwaitsCompletion(status) &&
                (!milestone.newTenth || !status.identity ||
                 status.block >= status.identity->blocks)) {
                return;
            }
            // These two already went to standard error above.
            if (milestone.event != PortEvent::Failed && milestone.event != PortEvent::Probing) {
                out_ << FormatMilestoneLine(milestone.event, status) << '\n' << std::flush;
            }
            return;
        case OutputMode::Terminal:
        case OutputMode::Quiet:
            return;
    }
}

void CProgressOutput::Redraw(const std::vector<PortRunStatus>& ports) {
    if (mode_ == OutputMode::Terminal) {
        lines_.DrawPorts(ports, FormatProgressLine);
    }
}

void CProgressOutput::Message(const std::string& text) {
    lines_.Erase();
    err_ << text << '\n' << std::flush;
}

void CProgressOutput::Summary(const std::vector<PortRunStatus>& ports, int exitStatus) {
    if (mode_ == OutputMode::Json) {
        out_ << FormatSummaryJson(ports, exitStatus, std::chrono::system_clock::now()) << '\n'
             << std::flush;
    } else {
        if (mode_ == OutputMode::Terminal) {
            // Shows the final states, and brings back lines a message may have erased, before the
            // table follows.
            Redraw(ports);
            out_ << '\n';
        }
        out_ << FormatSummaryTable(ports, lines_.Columns()) << std::flush;
    }
    // Comes after the flushed summary, in every mode.
    if (exitStatus == kExitInterrupted) {
        err_ << InterruptedLine(ports) << "\n";
    }
}

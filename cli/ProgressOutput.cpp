/*
 * Shows the course of a run as JSON lines, plain lines, a block redrawn in place, or almost
 * nothing in quiet mode. OnMilestone handles single events, Redraw paints all ports at once, and
 * Summary closes the run. They share `drawnLines_`, the height of the block above the cursor,
 * which is why a message erases the block before it prints.
 */
#include "cli/ProgressOutput.h"

#include <algorithm>

#include "cli/Formatting.h"

// One time stamp per port; the index given to OnMilestone must be below `ports`.
CProgressOutput::CProgressOutput(OutputMode mode, std::ostream& out, std::ostream& err,
                                 std::size_t ports)
    : mode_(mode), out_(out), err_(err), lastProgress_(ports) {}

void CProgressOutput::OnMilestone(std::size_t port, const CPortRun::Milestone& milestone,
                                  std::chrono::steady_clock::time_point now) {
    const PortRunStatus& status = milestone.status;
    // Failures go to `err` in every mode, quiet included; the probing notice is left out in quiet
    // mode.
    if (milestone.event == PortEvent::Failed) {
        Message(FormatFailureMessage(status));
    } else if (milestone.event == PortEvent::Probing && mode_ != OutputMode::Quiet) {
        Message(FormatMilestoneLine(PortEvent::Probing, status));
    }
    switch (mode_) {
        case OutputMode::Json:
            if (milestone.event == PortEvent::Progress) {
                // An untouched time stamp means nothing was printed yet, so the first progress
                // appears at once. With a period of 1 s, events at 0.0, 0.4 and 1.1 s print the
                // first and the third.
                if (lastProgress_[port] != std::chrono::steady_clock::time_point{} &&
                    now - lastProgress_[port] < kProgressPeriod) {
                    return;
                }
                lastProgress_[port] = now;
            }
            out_ << FormatEventJson(milestone.event, status) << '\n' << std::flush;
            return;
        case OutputMode::Plain:
            // Every tenth but the last, which the completion line says.
            if (milestone.event == PortEvent::Progress &&
                (!milestone.newTenth || !status.identity ||
                 status.block >= status.identity->blocks)) {
                return;
            }
            // These two were already written to `err` above.
            if (milestone.event != PortEvent::Failed && milestone.event != PortEvent::Probing) {
                out_ << FormatMilestoneLine(milestone.event, status) << '\n' << std::flush;
            }
            return;
        case OutputMode::Terminal:
        case OutputMode::Quiet:
            return;
    }
}

void CProgressOutput::Erase() {
    if (drawnLines_ > 0) {
        // To the start of the first line drawn, then clear to the end of the screen.
        out_ << "\x1b[" << drawnLines_ << "F\x1b[J" << std::flush;
        drawnLines_ = 0;
    }
}

void CProgressOutput::Redraw(const std::vector<PortRunStatus>& ports) {
    if (mode_ != OutputMode::Terminal) {
        return;
    }
    std::size_t width = 0;
    for (const PortRunStatus& status : ports) {
        width = std::max(width, status.port.size());
    }
    std::string text;
    // Moves the cursor up to the first line drawn: after three lines, ESC[3F. Each line is then
    // cleared and rewritten, and the whole text goes out in one write, which limits flicker.
    if (drawnLines_ > 0) {
        text = "\x1b[" + std::to_string(drawnLines_) + "F";
    }
    for (const PortRunStatus& status : ports) {
        text += "\x1b[2K" + FormatProgressLine(status, width) + "\n";
    }
    out_ << text << std::flush;
    drawnLines_ = ports.size();
}

// The erase is flushed to `out` before the text goes to `err`, so the two streams keep their order
// on the screen. The block returns with the next Redraw.
void CProgressOutput::Message(const std::string& text) {
    Erase();
    err_ << text << '\n' << std::flush;
}

void CProgressOutput::Summary(const std::vector<PortRunStatus>& ports, int exitStatus) {
    if (mode_ == OutputMode::Json) {
        out_ << FormatSummaryJson(ports, exitStatus) << '\n' << std::flush;
        return;
    }
    // Paints the final state once more, as the last periodic redraw may be older than the end of
    // the run.
    if (mode_ == OutputMode::Terminal) {
        Redraw(ports);
        out_ << '\n';
    }
    out_ << FormatSummaryTable(ports) << std::flush;
}

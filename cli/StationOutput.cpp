/*
 * Routes each station event to standard output or standard error according to the mode fixed at
 * construction. OnEvent first sends any message the event calls for to the error stream, then
 * writes a JSON object, a plain line or a lasting terminal line. Redraw paints the port lines in
 * Terminal mode, Message removes them before writing, and Summary closes the output.
 */
#include "cli/StationOutput.h"

#include <algorithm>

#include "cli/Formatting.h"
#include "cli/StationFormatting.h"
#include "cli/TerminalText.h"

CStationOutput::CStationOutput(StationOutputMode mode, std::ostream& out, std::ostream& err,
                               std::string logPath, ColumnsSource columns)
    : mode_(mode),
      out_(out),
      err_(err),
      lines_(out, std::move(columns)),
      logPath_(std::move(logPath)) {}

void CStationOutput::OnEvent(const std::string& portKey, const CStationPort::Event& event,
                             std::chrono::steady_clock::time_point now) {
    const StationPortStatus& status = event.status;
    if (const std::string message = FormatStationMessage(event.kind, status, logPath_);
        !message.empty()) {
        Message(message);
    }
    switch (mode_) {
        case StationOutputMode::Json:
            if (event.kind == StationEventKind::Progress) {
                // A port's first progress event finds a default time point, which counts as "never
                // written". Dropped events leave the stored time alone: at 1000, 1060 and 1120 ms
                // the first and third are written, since 1120 is 120 ms after 1000.
                auto& last = lastProgress_[portKey];
                if (last != std::chrono::steady_clock::time_point{} &&
                    now - last < kProgressPeriod) {
                    return;
                }
                last = now;
            }
            out_ << FormatStationEventJson(event.kind, status, event.time) << '\n' << std::flush;
            return;
        case StationOutputMode::Plain: {
            const auto* identity = status.update.identity ? &*status.update.identity : nullptr;
            // Progress gets a line while completion is awaited, or at a new tenth with the
            // identity known and blocks still to go. Of 200 blocks, a new tenth at 180 is printed
            // and one at 200 is not.
            if (event.kind == StationEventKind::Progress && !AwaitsCompletion(status.update) &&
                (!event.newTenth || identity == nullptr ||
                 status.update.block >= identity->blocks)) {
                return;
            }
            if (const std::string line = FormatStationEventLine(event.kind, status);
                !line.empty()) {
                out_ << line << '\n' << std::flush;
            }
            return;
        }
        case StationOutputMode::Terminal:
            // The port's line says it; a receiver's end is worth a line that stays.
            if (event.kind == StationEventKind::Completed ||
                event.kind == StationEventKind::Removed) {
                Message(FormatStationEventLine(event.kind, status));
            }
            return;
    }
}

void CStationOutput::Redraw(const std::vector<StationPortStatus>& ports) {
    if (mode_ == StationOutputMode::Terminal) {
        lines_.DrawPorts(ports, FormatStationLine);
    }
}

void CStationOutput::Message(const std::string& text) {
    if (mode_ == StationOutputMode::Terminal) {
        // Text written while the port lines stand would land among them; they stay away until the
        // next Redraw.
        lines_.Erase();
    }
    err_ << text << '\n' << std::flush;
}

void CStationOutput::Summary(const std::vector<StationPortStatus>& ports, int exitStatus) {
    if (mode_ == StationOutputMode::Json) {
        out_ << FormatStationSummaryJson(ports, exitStatus, std::chrono::system_clock::now())
             << '\n'
             << std::flush;
        return;
    }
    lines_.Erase();
    out_ << FormatStationSummaryTable(ports, lines_.Columns()) << std::flush;
}

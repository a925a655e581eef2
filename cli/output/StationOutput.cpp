/*
 * Sends each event of a station to the streams its mode calls for. OnEvent deals with the bell and
 * the standard error message first, and then with what the mode itself shows. On a terminal, lines
 * that stay go through Message, which erases the redrawn port lines before it writes; the next
 * Redraw draws them again. Summary closes the run with one JSON object or with tables.
 */
#include "cli/output/StationOutput.h"

#include <algorithm>

#include "cli/output/Formatting.h"
#include "cli/output/JournalLines.h"
#include "cli/output/StationFormatting.h"
#include "cli/output/TerminalText.h"

// The streams are held by reference, so both must outlive this object.
CStationOutput::CStationOutput(StationOutputMode mode, std::ostream& out, std::ostream& err,
                               std::string logPath, ColumnsSource columns, StationLook look)
    : look_(look),
      mode_(mode),
      out_(out),
      err_(err),
      lines_(out, std::move(columns)),
      logPath_(std::move(logPath)) {}

void CStationOutput::OnEvent(const std::string& portKey, const CStationPort::Event& event,
                             std::chrono::steady_clock::time_point now) {
    const StationPortStatus& status = event.status;
    // An interrupted receiver does not count as failed, so it rings no bell. A failed hook still
    // gets its message, but neither the bell nor the priority of an error.
    const bool failed = (event.kind == StationEventKind::Failed &&
                         status.update.reason != FailureReason::Interrupted) ||
                        event.kind == StationEventKind::OpenFailed ||
                        event.kind == StationEventKind::LogFailed;
    if (failed) {
        Bell();
    }
    if (std::string message = FormatStationMessage(event.kind, status, logPath_);
        !message.empty()) {
        // On a terminal this line is where the operator reads the receiver's end.
        if (mode_ == StationOutputMode::Terminal && event.kind == StationEventKind::Failed) {
            message = ResultTag(false, look_.colour) + " " + message;
        }
        Message(message, event.time, failed);
    }
    switch (mode_) {
        case StationOutputMode::Json:
            if (event.kind == StationEventKind::Progress) {
                // A port not seen before gets a default time point, which the test below takes as
                // "none yet", so its first progress is always written. After that, events at 0, 60
                // and 120 ms write the first and the third: only a written event moves the time
                // on.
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
            // Progress is written at a new tenth and only before the last block. With 50 blocks,
            // block 25 may give a line, but block 50 does not. An update that awaits completion
            // skips this filter.
            if (event.kind == StationEventKind::Progress && !AwaitsCompletion(status.update) &&
                (!event.newTenth || identity == nullptr ||
                 status.update.block >= identity->blocks)) {
                return;
            }
            std::string line = FormatStationEventLine(event.kind, status);
            // Kinds without a plain line were already reported through Message above.
            if (line.empty()) {
                return;
            }
            // Narrower than `failed` above: of its kinds, only Failed has a plain line to tag. An
            // interrupted receiver's line goes out without PASS or FAIL.
            const bool failure = event.kind == StationEventKind::Failed &&
                                 status.update.reason != FailureReason::Interrupted;
            if (event.kind == StationEventKind::Completed || failure) {
                // Plain output never has colour, whatever the look says.
                line = ResultTag(event.kind == StationEventKind::Completed, false) + " " + line;
            }
            out_ << Stamped(event.time, line, failure) << '\n' << std::flush;
            return;
        }
        case StationOutputMode::Terminal:
            // The port's line says it; a receiver's end is worth a line that stays.
            if (event.kind == StationEventKind::Completed) {
                Message(ResultTag(true, look_.colour) + " " +
                            FormatStationEventLine(event.kind, status),
                        event.time);
            } else if (event.kind == StationEventKind::Removed) {
                // A removed port has no standard error message of its own, so this line is what
                // tells the operator.
                Message(FormatStationEventLine(event.kind, status), event.time);
            }
            return;
    }
}

void CStationOutput::Redraw(const std::vector<StationPortStatus>& ports) {
    if (mode_ == StationOutputMode::Terminal) {
        lines_.DrawPorts(ports, FormatStationLine);
    }
}

void CStationOutput::Message(const std::string& text, WallTime when, bool failure) {
    // The port lines must go first, or the message would land among them.
    if (mode_ == StationOutputMode::Terminal) {
        lines_.Erase();
    }
    // Under JSON the text goes out bare, except in the journal, where Stamped is still needed to
    // file failures as errors.
    err_ << (mode_ == StationOutputMode::Json && !look_.journal ? text
                                                                : Stamped(when, text, failure))
         << '\n'
         << std::flush;
}

std::string CStationOutput::Stamped(WallTime when, const std::string& line, bool failure) const {
    if (look_.journal) {
        // Any other line gets its priority by its opening words on its way (JournalLines.h).
        return failure ? WithPriority(JournalPriority::Error, line) : line;
    }
    return StampedLine(when, line);
}

void CStationOutput::Bell() {
    // The bell is a character on standard output, so it is kept out of JSON and plain output even
    // when the look asks for it.
    if (look_.bell && mode_ == StationOutputMode::Terminal) {
        out_ << '\a' << std::flush;
    }
}

void CStationOutput::Summary(const std::vector<StationPortStatus>& ports, int exitStatus,
                             const std::vector<StationPortStatus>& sinceLogBegan) {
    if (mode_ == StationOutputMode::Json) {
        out_ << FormatStationSummaryJson(ports, exitStatus, std::chrono::system_clock::now(),
                                         sinceLogBegan)
             << '\n'
             << std::flush;
        return;
    }
    // Clears the port lines so that the tables take their place.
    lines_.Erase();
    // The width is asked for each table; 0 leaves the table unfitted.
    out_ << FormatStationSummaryTable(ports, lines_.Columns());
    if (!sinceLogBegan.empty()) {
        out_ << "\nSince the log began:\n"
             << FormatStationSummaryTable(sinceLogBegan, lines_.Columns());
    }
    out_ << std::flush;
}

#include "cli/StationOutput.h"

#include <algorithm>

#include "cli/StationFormatting.h"
#include "cli/TerminalText.h"

CStationOutput::CStationOutput(StationOutputMode mode, std::ostream& out, std::ostream& err,
                               std::string logPath)
    : mode_(mode), out_(out), err_(err), logPath_(std::move(logPath)) {}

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
                auto& last = lastProgress_[portKey];
                if (last != std::chrono::steady_clock::time_point{} &&
                    now - last < kProgressPeriod) {
                    return;
                }
                last = now;
            }
            out_ << FormatStationEventJson(event.kind, status) << '\n' << std::flush;
            return;
        case StationOutputMode::Plain: {
            const auto* identity = status.update.identity ? &*status.update.identity : nullptr;
            if (event.kind == StationEventKind::Progress &&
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

void CStationOutput::Erase() {
    if (drawnLines_ > 0) {
        out_ << "\x1b[" << drawnLines_ << "F\x1b[J" << std::flush;
        drawnLines_ = 0;
    }
}

void CStationOutput::Redraw(const std::vector<StationPortStatus>& ports) {
    if (mode_ != StationOutputMode::Terminal) {
        return;
    }
    std::size_t width = 0;
    for (const StationPortStatus& status : ports) {
        width = std::max(width, PrintableText(status.port).size());
    }
    std::string text;
    if (drawnLines_ > 0) {
        text = "\x1b[" + std::to_string(drawnLines_) + "F";
    }
    for (const StationPortStatus& status : ports) {
        text += "\x1b[2K" + FormatStationLine(status, width) + "\n";
    }
    if (drawnLines_ > ports.size()) {
        text += "\x1b[J";  // a port that stopped leaves no stale line below
    }
    out_ << text << std::flush;
    drawnLines_ = ports.size();
}

void CStationOutput::Message(const std::string& text) {
    if (mode_ == StationOutputMode::Terminal) {
        Erase();
    }
    err_ << text << '\n' << std::flush;
}

void CStationOutput::Summary(const std::vector<StationPortStatus>& ports, int exitStatus) {
    if (mode_ == StationOutputMode::Json) {
        out_ << FormatStationSummaryJson(ports, exitStatus) << '\n' << std::flush;
        return;
    }
    Erase();
    out_ << FormatStationSummaryTable(ports) << std::flush;
}

/*
 * Gathers figures from port events and renders them in the Prometheus text format. Observe files
 * each event under its port, and Text prints what has gathered; both hold `mutex_` throughout, so
 * a scrape sees an event entirely or not at all. Port and board labels are escaped once, when
 * stored, and Text puts them between quotes as they are.
 */
#include "station/StationMetrics.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "serial/EnumWords.h"
#include "serial/TerminalText.h"
#include "station/StationRecord.h"

namespace {

// In StationPhase's order.
constexpr const char* kPhaseCodes[] = {"connecting", "awaiting-device", "waiting",
                                       "updating",   "switch-off",      "stopped"};
// A phase inserted before Stopped without its word here fails to compile. Only the length is
// checked: the order of the words, and the list in kPhases, must be kept by hand.
static_assert(std::size(kPhaseCodes) == WordCount(StationPhase::Stopped));
constexpr StationPhase kPhases[] = {StationPhase::Connecting, StationPhase::AwaitingDevice,
                                    StationPhase::Waiting,    StationPhase::Updating,
                                    StationPhase::SwitchOff,  StationPhase::Stopped};

// A label value as the text format takes it: UTF-8, with backslash, double quote and line feed
// escaped. Port names and board codes come from outside and may hold any byte: every other
// control character and every byte that is not well-formed UTF-8 is shown as \xNN, as board
// codes are shown everywhere else, so one receiver's reply cannot make the whole scrape invalid.
std::string LabelValue(std::string_view text) {
    std::string escaped;
    for (;;) {
        // Line feeds are split off before PrintableText sees them, because the format has its own
        // escape for them.
        const std::size_t end = text.find('\n');
        for (const char c : PrintableText(text.substr(0, end))) {
            // This runs on PrintableText's output, so its backslashes are doubled too: a byte
            // shown as \x07 is written \\x07, and a scraper reads back \x07.
            if (c == '\\' || c == '"') {
                escaped.push_back('\\');
            }
            escaped.push_back(c);
        }
        if (end == std::string_view::npos) {
            return escaped;
        }
        escaped += "\\n";
        text.remove_prefix(end + 1);
    }
}

// %.15g writes 10 as "10", without trailing zeros, and keeps fractions of a second in an epoch
// time. Its longest result has 22 characters, well within the buffer.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void Header(std::string& text, const char* name, const char* type, const char* help) {
    text += std::string("# HELP ") + name + " " + help + "\n";
    text += std::string("# TYPE ") + name + " " + type + "\n";
}

}  // namespace

// Upper bounds in seconds, ascending. The +Inf bucket is not listed, since Text adds it from the
// count.
const std::vector<double> CStationMetrics::kDurationBuckets = {10, 30, 60, 120, 300, 600, 1800};

const char* StationPhaseCode(StationPhase phase) {
    return WordFor(phase, kPhaseCodes);
}

void CStationMetrics::Observe(const std::string& name, const CStationPort::Event& event) {
    // Kept as the labels show them: two names that show alike are one series, never two lines
    // with the same labels.
    const std::string port = LabelValue(name);
    std::lock_guard hold(mutex_);
    // Set before the early return, so a port shows its state even if no update has ended on it.
    states_[port] = event.status.phase;
    if (event.kind != StationEventKind::Completed && event.kind != StationEventKind::Failed) {
        return;
    }
    const PortRunStatus& update = event.status.update;
    // "-" stands for a missing board code, so the label is not empty.
    const std::string board = update.boardCode.empty() ? "-" : LabelValue(update.boardCode);
    ++updates_[{port, board, StationResult(update)}];
    if (update.reason != FailureReason::None) {
        ++failures_[{port, ReasonCode(update.reason)}];
    }
    if (event.kind == StationEventKind::Completed) {
        Durations& durations = durations_[port];
        // Fills a new port's buckets with zeros; on later updates the size already fits and
        // nothing changes.
        durations.buckets.resize(kDurationBuckets.size());
        for (std::size_t i = 0; i < kDurationBuckets.size(); ++i) {
            // Buckets are cumulative as stored: 45 seconds adds one to 60, 120, 300, 600 and 1800,
            // but not to 10 or 30. Text must therefore print them without summing.
            if (update.seconds <= kDurationBuckets[i]) {
                ++durations.buckets[i];
            }
        }
        ++durations.count;
        durations.sum += update.seconds;
    }
    // A record the log refused leaves the time as it was, though the update is still counted
    // above.
    if (!event.logRefused) {
        lastRecord_ = std::chrono::duration<double>(event.time.time_since_epoch()).count();
    }
}

std::string CStationMetrics::Text() const {
    std::lock_guard hold(mutex_);
    std::string text;
    Header(text, "velnor_station_updates_total", "counter",
           "Updates that ended, by port, board and result (completed, failed, interrupted).");
    for (const auto& [key, count] : updates_) {
        const auto& [port, board, result] = key;
        text += "velnor_station_updates_total{port=\"" + port + "\",board=\"" + board +
                "\",result=\"" + result + "\"} " + std::to_string(count) + "\n";
    }
    Header(text, "velnor_station_failures_total", "counter",
           "Updates that failed or were interrupted, by port and reason.");
    for (const auto& [key, count] : failures_) {
        text += "velnor_station_failures_total{port=\"" + key.first + "\",reason=\"" + key.second +
                "\"} " + std::to_string(count) + "\n";
    }
    Header(text, "velnor_station_update_duration_seconds", "histogram",
           "Seconds from the receiver's answer to the end of each completed update, by port.");
    // Ports without a completed update have no entry and so no histogram lines.
    for (const auto& [port, durations] : durations_) {
        const std::string label = "port=\"" + port + "\"";
        for (std::size_t i = 0; i < kDurationBuckets.size(); ++i) {
            text += "velnor_station_update_duration_seconds_bucket{" + label + ",le=\"" +
                    Number(kDurationBuckets[i]) + "\"} " + std::to_string(durations.buckets[i]) +
                    "\n";
        }
        // +Inf takes in every completed update, so it equals the count; one of 2000 seconds
        // appears in this bucket alone.
        text += "velnor_station_update_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
                std::to_string(durations.count) + "\n";
        text += "velnor_station_update_duration_seconds_sum{" + label + "} " +
                Number(durations.sum) + "\n";
        text += "velnor_station_update_duration_seconds_count{" + label + "} " +
                std::to_string(durations.count) + "\n";
    }
    Header(text, "velnor_station_port_state", "gauge",
           "1 for the state each port is in, 0 for the others.");
    for (const auto& [port, phase] : states_) {
        // Each port gets a line for every phase, one of them 1. The old state thus drops to 0 in
        // the next scrape instead of vanishing.
        for (const StationPhase state : kPhases) {
            text += "velnor_station_port_state{port=\"" + port + "\",state=\"" +
                    StationPhaseCode(state) + "\"} " + (state == phase ? "1" : "0") + "\n";
        }
    }
    Header(text, "velnor_station_last_record_timestamp_seconds", "gauge",
           "When the last update ended and was recorded, in seconds since the Unix epoch; 0 "
           "before the first.");
    text += "velnor_station_last_record_timestamp_seconds " + Number(lastRecord_) + "\n";
    return text;
}

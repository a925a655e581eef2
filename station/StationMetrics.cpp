#include "station/StationMetrics.h"

#include <chrono>
#include <cstdio>
#include <iterator>

#include "serial/EnumWords.h"
#include "station/StationRecord.h"

namespace {

// In StationPhase's order.
constexpr const char* kPhaseCodes[] = {"connecting", "awaiting-device", "waiting",
                                       "updating",   "switch-off",      "stopped"};
static_assert(std::size(kPhaseCodes) == WordCount(StationPhase::Stopped));
constexpr StationPhase kPhases[] = {StationPhase::Connecting, StationPhase::AwaitingDevice,
                                    StationPhase::Waiting,    StationPhase::Updating,
                                    StationPhase::SwitchOff,  StationPhase::Stopped};

// A label value as the text format takes it: backslash, double quote and line feed escaped.
// Port names and board codes come from outside and may hold any byte.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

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

const std::vector<double> CStationMetrics::kDurationBuckets = {10, 30, 60, 120, 300, 600, 1800};

const char* StationPhaseCode(StationPhase phase) {
    return WordFor(phase, kPhaseCodes);
}

void CStationMetrics::Observe(const std::string& port, const CStationPort::Event& event) {
    std::lock_guard hold(mutex_);
    states_[port] = event.status.phase;
    if (event.kind != StationEventKind::Completed && event.kind != StationEventKind::Failed) {
        return;
    }
    const PortRunStatus& update = event.status.update;
    const std::string board = update.boardCode.empty() ? "-" : update.boardCode;
    ++updates_[{port, board, StationResult(update)}];
    if (update.reason != FailureReason::None) {
        ++failures_[{port, ReasonCode(update.reason)}];
    }
    if (event.kind == StationEventKind::Completed) {
        Durations& durations = durations_[port];
        durations.buckets.resize(kDurationBuckets.size());
        for (std::size_t i = 0; i < kDurationBuckets.size(); ++i) {
            if (update.seconds <= kDurationBuckets[i]) {
                ++durations.buckets[i];
            }
        }
        ++durations.count;
        durations.sum += update.seconds;
    }
    lastRecord_ = std::chrono::duration<double>(event.time.time_since_epoch()).count();
}

std::string CStationMetrics::Text() const {
    std::lock_guard hold(mutex_);
    std::string text;
    Header(text, "velnor_station_updates_total", "counter",
           "Updates that ended, by port, board and result (completed, failed, interrupted).");
    for (const auto& [key, count] : updates_) {
        const auto& [port, board, result] = key;
        text += "velnor_station_updates_total{port=\"" + LabelValue(port) + "\",board=\"" +
                LabelValue(board) + "\",result=\"" + result + "\"} " + std::to_string(count) +
                "\n";
    }
    Header(text, "velnor_station_failures_total", "counter",
           "Updates that failed or were interrupted, by port and reason.");
    for (const auto& [key, count] : failures_) {
        text += "velnor_station_failures_total{port=\"" + LabelValue(key.first) + "\",reason=\"" +
                key.second + "\"} " + std::to_string(count) + "\n";
    }
    Header(text, "velnor_station_update_duration_seconds", "histogram",
           "Seconds from the receiver's answer to the end of each completed update, by port.");
    for (const auto& [port, durations] : durations_) {
        const std::string label = "port=\"" + LabelValue(port) + "\"";
        for (std::size_t i = 0; i < kDurationBuckets.size(); ++i) {
            text += "velnor_station_update_duration_seconds_bucket{" + label + ",le=\"" +
                    Number(kDurationBuckets[i]) + "\"} " + std::to_string(durations.buckets[i]) +
                    "\n";
        }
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
        for (const StationPhase state : kPhases) {
            text += "velnor_station_port_state{port=\"" + LabelValue(port) + "\",state=\"" +
                    StationPhaseCode(state) + "\"} " + (state == phase ? "1" : "0") + "\n";
        }
    }
    Header(text, "velnor_station_last_record_timestamp_seconds", "gauge",
           "When the last update ended and was recorded, in seconds since the Unix epoch; 0 "
           "before the first.");
    text += "velnor_station_last_record_timestamp_seconds " + Number(lastRecord_) + "\n";
    return text;
}

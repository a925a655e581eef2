#pragma once
// What a line's monitoring scrapes from a station, in the Prometheus text format (version
// 0.0.4): the updates by port, board and result, the failures by reason, the updates' durations,
// each port's state, and the time of the last record.
//
//   velnor_station_updates_total{port,board,result}          counter
//   velnor_station_failures_total{port,reason}                counter
//   velnor_station_update_duration_seconds{port}              histogram (completed updates)
//   velnor_station_port_state{port,state}                     gauge, 1 for the port's state
//   velnor_station_last_record_timestamp_seconds              gauge, Unix time
//
// The front end hands it every port event it is told (Observe); the metrics server renders it
// (Text) on its own thread. Port names and board codes come from outside: in the labels they are
// UTF-8, control characters and bytes that are not UTF-8 shown as \xNN (TerminalText.h), with
// backslash, double quote and line feed escaped as the format asks.
//
// Threads: any; one lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "station/StationPort.h"

class CStationMetrics {
public:
    // The upper bounds of the duration histogram's buckets, in seconds (then +Inf).
    static const std::vector<double> kDurationBuckets;

    void Observe(const std::string& port, const CStationPort::Event& event);
    std::string Text() const;

private:
    struct Durations {
        std::vector<std::uint64_t> buckets;  // cumulative counts, one per bound
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> updates_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> failures_;
    std::map<std::string, Durations> durations_;
    std::map<std::string, StationPhase> states_;
    double lastRecord_ = 0;  // Unix time; 0 before the first
};

// "connecting", "awaiting-device", "waiting", "updating", "switch-off", "stopped": the values of
// the state label.
const char* StationPhaseCode(StationPhase phase);

#include "cli/StationCommandLine.h"

#include <optional>
#include <string_view>

#include "cli/ArgumentReader.h"
#include "portrun/BoardExpectation.h"

namespace {

bool TakesValue(std::string_view name) {
    return name == "--reply-timeout" || name == "--completion-timeout" || name == "--firmware" ||
           name == "--trusted-key" || name == "--log" || name == "--watch" ||
           name == "--expect-board";
}

// Applies one option with its value; returns the error, empty when it went in.
std::string Apply(const std::string& name, const std::string& value, StationArguments& station) {
    if (name == "--reply-timeout" || name == "--completion-timeout") {
        const std::optional<std::chrono::milliseconds> bound = ParseSeconds(value);
        if (!bound) {
            return "option " + name +
                   " takes seconds above 0 and at most 86400 (such as 10 or 0.5), not \"" + value +
                   "\"";
        }
        (name == "--reply-timeout" ? station.blockAckWait : station.completionWait) = *bound;
        return {};
    }
    if (name == "--expect-board") {
        std::string error;
        AddExpectedBoards(value, station.expectedBoards, error);
        return error;
    }
    if (value.empty()) {
        return "option " + name + " needs a value";
    }
    if (name == "--firmware") {
        station.firmwareFolder = value;
    } else if (name == "--trusted-key") {
        station.trustedKey = value;
    } else if (name == "--log") {
        station.logFile = value;
    } else if (value.front() != '/') {
        return "--watch takes an absolute pattern, such as '/dev/serial/by-id/usb-*', not \"" +
               value + "\"";
    } else {
        station.watchPatterns.push_back(value);
    }
    return {};
}

}  // namespace

void ParseStation(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line) {
    StationArguments& station = line.station;
    CArgumentReader reader(arguments, first);
    while (reader.NextOption(station.ports)) {
        const std::string& name = reader.Name();
        if (name == "--json") {
            if (!reader.TakesNoValue(line.error)) {
                return;
            }
            station.json = true;
            continue;
        }
        if (name == "--wait") {
            line.error =
                "velnor station takes no --wait: each port probes until a receiver answers; "
                "stop it with Ctrl+C";
            return;
        }
        if (!TakesValue(name)) {
            line.error = "unknown option " + reader.Argument() + " for velnor station";
            return;
        }
        const std::optional<std::string> value = reader.Value(line.error);
        if (!value) {
            return;
        }
        if (std::string error = Apply(name, *value, station); !error.empty()) {
            line.error = std::move(error);
            return;
        }
    }
    if (station.ports.empty() && station.watchPatterns.empty()) {
        line.error =
            "velnor station needs at least one port, such as COM1 or /dev/ttyUSB0, or --watch "
            "PATTERN";
    }
}

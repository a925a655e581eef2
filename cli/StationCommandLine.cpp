#include "cli/StationCommandLine.h"

#include <optional>
#include <string_view>

namespace {

// Splits "--name=value"; no value when there is no '='.
std::pair<std::string, std::optional<std::string>> SplitOption(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) != 0 || equals == std::string::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

bool TakesValue(std::string_view name) {
    return name == "--reply-timeout" || name == "--completion-timeout" || name == "--firmware" ||
           name == "--log" || name == "--watch";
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
    if (value.empty()) {
        return "option " + name + " needs a value";
    }
    if (name == "--firmware") {
        station.firmwareFolder = value;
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
    bool portsOnly = false;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (portsOnly || argument.empty() || argument[0] != '-') {
            station.ports.push_back(argument);
            continue;
        }
        if (argument == "--") {
            portsOnly = true;
            continue;
        }
        auto [name, value] = SplitOption(argument);
        if (name == "--json") {
            if (value) {
                line.error = "option --json takes no value";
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
            line.error = "unknown option " + argument + " for velnor station";
            return;
        }
        if (!value) {
            if (i + 1 == arguments.size()) {
                line.error = "option " + name + " needs a value";
                return;
            }
            value = arguments[++i];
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

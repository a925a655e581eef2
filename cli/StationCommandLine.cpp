#include "cli/StationCommandLine.h"

#include <optional>
#include <string_view>

#include "cli/ArgumentReader.h"
#include "portrun/BoardExpectation.h"
#include "station/CommandWords.h"

namespace {

bool TakesValue(std::string_view name) {
    return name == "--reply-timeout" || name == "--completion-timeout" || name == "--firmware" ||
           name == "--trusted-key" || name == "--log" || name == "--watch" ||
           name == "--expect-board" || name == "--tag" || name == "--on-result" ||
           name == "--on-result-timeout";
}

// --tag KEY=VALUE: the key a plain word given once, the value any text (it may be empty).
std::string AddTag(const std::string& text, StationArguments& station) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return "--tag takes KEY=VALUE, such as --tag lot=L-42, not \"" + text + "\"";
    }
    std::string key = text.substr(0, equals);
    if (std::string error = StationTagKeyError(key); !error.empty()) {
        return "--tag: " + error;
    }
    for (const StationTag& tag : station.tags) {
        if (tag.first == key) {
            return "--tag: the key \"" + key + "\" is given twice";
        }
    }
    station.tags.emplace_back(std::move(key), text.substr(equals + 1));
    return {};
}

// Applies one option with its value; returns the error, empty when it went in.
std::string Apply(const std::string& name, const std::string& value, StationArguments& station) {
    if (name == "--reply-timeout" || name == "--completion-timeout" ||
        name == "--on-result-timeout") {
        const std::optional<std::chrono::milliseconds> bound = ParseSeconds(value);
        if (!bound) {
            return "option " + name +
                   " takes seconds above 0 and at most 86400 (such as 10 or 0.5), not \"" + value +
                   "\"";
        }
        (name == "--reply-timeout"        ? station.blockAckWait
         : name == "--completion-timeout" ? station.completionWait
                                          : station.resultHookWait) = *bound;
        return {};
    }
    if (name == "--tag") {
        return AddTag(value, station);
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
    } else if (name == "--on-result") {
        CommandWords command = SplitCommandWords(value);
        if (!command.error.empty()) {
            return "--on-result: " + command.error;
        }
        station.resultHook = std::move(command.words);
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
    } else if (!station.resultHook.empty() && !station.logFile) {
        line.error = "--on-result runs after each record is written: give --log FILE too";
    }
}

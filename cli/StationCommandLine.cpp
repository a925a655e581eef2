/*
 * Turns a station's arguments into StationArguments, or into one error text, in two passes over
 * the same arguments. ParseStation first has ConfigFileOf look for the configuration file alone,
 * and ApplyConfigFile feeds its entries through Apply; the second pass then sends the command
 * line's own options through the same Apply. Single values are overwritten and lists are appended
 * to, so this order lets the command line win. Errors travel up as strings, where empty means
 * success, and the first one ends the parse.
 */
#include "cli/StationCommandLine.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/ArgumentReader.h"
#include "cli/TerminalText.h"
#include "portrun/BoardExpectation.h"
#include "settings/StationConfig.h"
#include "station/CommandWords.h"

namespace {

// ConfigFileOf and ParseStation both consult this list, so the two passes agree on which options
// are followed by a value. An option missing here is refused by ParseStation as unknown, even if
// Apply has a branch for it.
bool TakesValue(std::string_view name) {
    return name == "--reply-timeout" || name == "--completion-timeout" || name == "--firmware" ||
           name == "--trusted-key" || name == "--log" || name == "--watch" ||
           name == "--expect-board" || name == "--tag" || name == "--on-result" ||
           name == "--on-result-timeout" || name == "--metrics" || name == "--config";
}

// The option each key of a station's configuration file stands for ("Port": a port named).
constexpr std::pair<std::string_view, std::string_view> kConfigOptions[] = {
    {"Port", ""},
    {"Watch", "--watch"},
    {"Firmware", "--firmware"},
    {"TrustedKey", "--trusted-key"},
    {"ExpectBoard", "--expect-board"},
    {"Log", "--log"},
    {"ReplyTimeout", "--reply-timeout"},
    {"CompletionTimeout", "--completion-timeout"},
    {"Metrics", "--metrics"},
    {"Tag", "--tag"},
    {"OnResult", "--on-result"},
    {"OnResultTimeout", "--on-result-timeout"},
};

// --tag KEY=VALUE: the key a plain word given once, the value any text (it may be empty).
std::string AddTag(const std::string& text, StationArguments& station) {
    // Only the first '=' splits: "lot=a=b" gives the key "lot" and the value "a=b", and "lot="
    // gives an empty value.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return "--tag takes KEY=VALUE, such as --tag lot=L-42, not \"" + text + "\"";
    }
    std::string key = text.substr(0, equals);
    if (std::string error = StationTagKeyError(key); !error.empty()) {
        return "--tag: " + error;
    }
    // Tags from the configuration file are already in the list when the command line is read, so a
    // key given in both is refused, not overridden.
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
    if (name == "--metrics") {
        std::string why;
        station.metrics = ParseMetricsAddress(value, why);
        return station.metrics ? std::string() : "--metrics \"" + value + "\": " + why;
    }
    if (name == "--expect-board") {
        std::string error;
        AddExpectedBoards(value, station.expectedBoards, error);
        return error;
    }
    // The options above judge an empty value themselves. Those below would store it, and --watch
    // would call front() on an empty string, which is undefined.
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
        // A later --on-result replaces the whole word list, so the command line's hook is never
        // mixed with the file's.
        station.resultHook = std::move(command.words);
    } else if (value.front() != '/') {
        // Of the names TakesValue accepts, --watch alone gets this far: the others have a branch
        // above, and ParseStation skips --config. A new option needs its branch before this one,
        // or its value is taken for a pattern.
        return "--watch takes an absolute pattern, such as '/dev/serial/by-id/usb-*', not \"" +
               value + "\"";
    } else {
        station.watchPatterns.push_back(value);
    }
    return {};
}

// The --config FILE among the arguments, if any ("" when none); `error` when it is given twice
// or without its file.
std::optional<std::string> ConfigFileOf(const std::vector<std::string>& arguments,
                                        std::size_t first, std::string& error) {
    std::optional<std::string> config;
    // Ports met in this pass are thrown away; ParseStation collects them in its own.
    std::vector<std::string> ports;
    CArgumentReader reader(arguments, first);
    while (reader.NextOption(ports)) {
        const std::string name = reader.Name();
        // Unknown options pass without an error here, because ParseStation reports them when it
        // reads the same arguments again.
        if (!TakesValue(name)) {
            continue;
        }
        // Values of other options are read too, to step over them. If one is missing, its error is
        // dropped here and left for ParseStation to report.
        std::string ignored;
        const std::optional<std::string> value = reader.Value(ignored);
        if (name != "--config") {
            continue;
        }
        if (!value || value->empty()) {
            error = "option --config needs the station's configuration file";
            return std::nullopt;
        }
        if (config) {
            error = "--config is given twice; give one station's configuration";
            return std::nullopt;
        }
        config = *value;
    }
    // Null is kept for failure and an empty string for "no file"; the two stay distinct because an
    // empty --config value was refused above.
    return config.value_or("");
}

// The file's entries, as if they were written before the command line's options: an option
// given in both takes the command line's value, and what may be repeated adds up.
std::string ApplyConfigFile(const std::string& path, StationArguments& station) {
    const StationConfig config = ReadStationConfig(path);
    if (!config.error.empty()) {
        return config.error;
    }
    for (const StationConfigEntry& entry : config.entries) {
        const auto option =
            std::find_if(std::begin(kConfigOptions), std::end(kConfigOptions),
                         [&](const auto& known) { return known.first == entry.key; });
        if (option == std::end(kConfigOptions)) {
            return PrintableText(path) + ":" + std::to_string(entry.line) + ": " + entry.key +
                   " is not a station's option";
        }
        // An empty option name marks the Port key, whose value joins the ports as a bare argument
        // would.
        if (option->second.empty()) {
            station.ports.push_back(entry.value);
            continue;
        }
        if (std::string error = Apply(std::string(option->second), entry.value, station);
            !error.empty()) {
            return PrintableText(path) + ":" + std::to_string(entry.line) + ": " + entry.key +
                   ": " + error;
        }
    }
    return {};
}

}  // namespace

void ParseStation(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line) {
    StationArguments& station = line.station;
    // ConfigFileOf has already filled line.error when it returns null.
    const std::optional<std::string> config = ConfigFileOf(arguments, first, line.error);
    if (!config) {
        return;
    }
    if (!config->empty()) {
        if (std::string error = ApplyConfigFile(*config, station); !error.empty()) {
            line.error = std::move(error);
            return;
        }
    }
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
        if (name == "--config") {
            continue;  // read before the other options
        }
        if (std::string error = Apply(name, *value, station); !error.empty()) {
            line.error = std::move(error);
            return;
        }
    }
    // Tested only after both sources are merged: a port from the file is enough, and a hook on the
    // command line may rely on the file's Log entry.
    if (station.ports.empty() && station.watchPatterns.empty()) {
        line.error =
            "velnor station needs at least one port, such as COM1 or /dev/ttyUSB0, or --watch "
            "PATTERN";
    } else if (!station.resultHook.empty() && !station.logFile) {
        line.error = "--on-result runs after each record is written: give --log FILE too";
    }
}

#include "cli/options/StationConfigOptions.h"

#include <optional>
#include <string_view>

#include "cli/options/OptionTable.h"
#include "cli/output/TerminalText.h"
#include "portrun/ArgumentReader.h"
#include "settings/StationConfig.h"

namespace {

// A station's configuration file names its ports with this key; every other key is an option's
// (OptionRow::configKey).
constexpr std::string_view kPortKey = "Port";

// The --config FILE among the arguments, if any ("" when none); `error` when it is given twice
// or without its file.
std::optional<std::string> ConfigFileOf(const std::vector<std::string>& arguments,
                                        std::size_t first, std::string& error) {
    std::optional<std::string> config;
    std::vector<std::string> ports;
    CArgumentReader reader(arguments, first);
    while (reader.NextOption(ports)) {
        const std::string name = reader.Name();
        const OptionRow* row = FindOption(name);
        if (row == nullptr || !row->takesValue || (row->commands & kStationCommand) == 0) {
            continue;
        }
        std::string ignored;
        const std::optional<std::string> value = reader.Value(ignored);
        if (name != "--config") {
            continue;
        }
        if (!value || value->empty()) {
            error = std::string(row->needs);
            return std::nullopt;
        }
        if (config) {
            error = "--config is given twice; give one station's configuration";
            return std::nullopt;
        }
        config = *value;
    }
    return config.value_or("");
}

// The file's entries, as if they were written before the command line's options: an option
// given in both takes the command line's value, and what may be repeated adds up.
std::string ApplyConfigFile(const std::string& path, CommandLine& line) {
    const StationConfig config = ReadStationConfig(path);
    if (!config.error.empty()) {
        return config.error;
    }
    for (const StationConfigEntry& entry : config.entries) {
        if (entry.key == kPortKey) {
            line.station.ports.push_back(entry.value);
            continue;
        }
        const OptionRow* row = FindConfigOption(entry.key);
        if (row == nullptr) {
            return PrintableText(path) + ":" + std::to_string(entry.line) + ": " + entry.key +
                   " is not a station's option";
        }
        const std::string where =
            PrintableText(path) + ":" + std::to_string(entry.line) + ": " + entry.key;
        if (std::string error = ApplyOption(*row, entry.value, line); !error.empty()) {
            return where + ": " + error;
        }
        if (row->name == "--on-result") {
            // Its program is looked for when the station starts: a fault then names this line.
            line.station.resultHookOrigin = where;
        }
    }
    return {};
}

}  // namespace

std::string ReadStationConfigOption(const std::vector<std::string>& arguments, std::size_t first,
                                    CommandLine& line) {
    std::string error;
    const std::optional<std::string> config = ConfigFileOf(arguments, first, error);
    if (!config) {
        return error;
    }
    return config->empty() ? std::string() : ApplyConfigFile(*config, line);
}

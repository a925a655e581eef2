/*
 * Maps an option's name or configuration key to a table row, and runs that row's handler to check
 * a value and store it in the CommandLine. FindOption and FindConfigOption yield the row;
 * ApplyOption turns away an empty value where the row has words for that, then calls the row's
 * handler, which returns an error text or an empty string. Options shared between commands choose
 * their target field by line.command, so the command must be set before an option is applied.
 * Neither lookup looks at the row's command bits: the caller has to test them.
 */
#include "cli/options/OptionTable.h"

#include <chrono>
#include <optional>
#include <utility>

#include "portrun/BoardExpectation.h"
#include "portrun/OptionValues.h"
#include "station/CommandWords.h"

namespace {

using Line = CommandLine;
using Name = std::string_view;
using Value = const std::string&;

constexpr unsigned kUpdating = kUpdateCommand | kStationCommand;
constexpr unsigned kProbing = kUpdateCommand | kIdentifyCommand;
// Leaves out the ports command alone, so adding kPortsCommand below gives all five bits: 15 | 16 =
// 31.
constexpr unsigned kImages = kUpdateCommand | kIdentifyCommand | kStationCommand | kBoardsCommand;
constexpr unsigned kEveryCommand = kImages | kPortsCommand;

// Where an option that several commands take keeps its value for the command being read.
std::optional<std::string>& FirmwareFolderOf(Line& line) {
    // Update and identify share the fields in line.update. Ports and None would land there too, so
    // it is the row's command mask that keeps them out.
    switch (line.command) {
        case CliCommand::Station:
            return line.station.firmwareFolder;
        case CliCommand::Boards:
            return line.boardsFirmware;
        default:
            return line.update.firmwareFolder;
    }
}

std::optional<std::string>& TrustedKeyOf(Line& line) {
    switch (line.command) {
        case CliCommand::Station:
            return line.station.trustedKey;
        case CliCommand::Boards:
            return line.boardsTrustedKey;
        default:
            return line.update.trustedKey;
    }
}

bool& JsonOf(Line& line) {
    // The boards command keeps its flag in the CommandLine itself, while station, ports and update
    // have one in their own arguments. The reference is written through by the --json row, so a
    // new command in kEveryCommand needs a case here, or it sets the update's flag.
    switch (line.command) {
        case CliCommand::Station:
            return line.station.json;
        case CliCommand::Boards:
            return line.json;
        case CliCommand::Ports:
            return line.ports.json;
        default:
            return line.update.json;
    }
}

std::chrono::milliseconds& BlockAckWaitOf(Line& line) {
    // Two targets are enough because the rows that use this carry kUpdating, which holds just
    // update and station.
    return line.command == CliCommand::Station ? line.station.blockAckWait
                                               : line.update.blockAckWait;
}

std::chrono::milliseconds& CompletionWaitOf(Line& line) {
    return line.command == CliCommand::Station ? line.station.completionWait
                                               : line.update.completionWait;
}

// Every wait is read the same way and refused in the same words (portrun/OptionValues.h).
std::string Seconds(Name name, Value value, std::chrono::milliseconds& into) {
    return ReadSeconds(name, value, into);
}

// --tag KEY=VALUE: the key a plain word given once, the value any text (it may be empty).
std::string AddTag(Value text, StationArguments& station) {
    // The first equals sign splits the text, so the value may hold more of them: "lot=a=b" gives
    // the key "lot" and the value "a=b".
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return "--tag takes KEY=VALUE, such as --tag lot=L-42, not \"" + text + "\"";
    }
    std::string key = text.substr(0, equals);
    if (std::string error = StationTagKeyError(key); !error.empty()) {
        return "--tag: " + error;
    }
    // Keys are compared exactly, case included. Tags from the configuration file go into this same
    // list, so a key given both there and by --tag is refused as a duplicate, not overridden.
    for (const StationTag& tag : station.tags) {
        if (tag.first == key) {
            return "--tag: the key \"" + key + "\" is given twice";
        }
    }
    // With "lot=", equals + 1 is the length of the text; substr allows that position and returns
    // an empty value.
    station.tags.emplace_back(std::move(key), text.substr(equals + 1));
    return {};
}

std::string Metrics(Value value, StationArguments& station) {
    std::string why;
    // The result is stored before it is judged, so a refused address leaves metrics unset even if
    // an earlier one had been accepted.
    station.metrics = ParseMetricsAddress(value, why);
    return station.metrics ? std::string() : "--metrics \"" + value + "\": " + why;
}

std::string ResultHook(Value value, StationArguments& station) {
    CommandWords command = SplitCommandWords(value);
    // Must come before front() below, which is undefined on an empty vector: the code counts on a
    // split without an error giving at least one word. Nothing is stored until both checks pass,
    // so a refused command leaves an earlier hook in place.
    if (!command.error.empty()) {
        return "--on-result: " + command.error;
    }
    // Refused here, not at every record: such a command can never run.
    if (command.words.front().empty()) {
        return "--on-result: the program's name (the first word) is empty; give the program to run";
    }
    station.resultHook = std::move(command.words);
    // For a hook from the configuration file, ApplyConfigFile replaces this with the file, line
    // and key once the value is in. A later --on-result on the command line sets it back, so the
    // origin follows the command that won.
    station.resultHookOrigin = "--on-result";
    return {};
}

std::string Watch(Value value, StationArguments& station) {
    if (std::string refusal = WatchPatternRefusal(value); !refusal.empty()) {
        return refusal;
    }
    // Patterns add up in the order given, and a repeated one is kept twice.
    station.watchPatterns.push_back(value);
    return {};
}

std::string ExpectBoard(Line& line, Value value) {
    std::string error;
    // The boards go straight into the chosen command's list; the outcome comes back through error,
    // which stays empty on success.
    AddExpectedBoards(value,
                      line.command == CliCommand::Station ? line.station.expectedBoards
                                                          : line.update.expectedBoards,
                      error);
    return error;
}

// One row per option, by command: those velnor update and identify share with the station
// first, then the station's own, then the listings'.
constexpr OptionRow kOptions[] = {
    {"--json", "", false, kEveryCommand, "",
     [](Line& l, Name, Value) {
         // Handlers capture nothing, which is what lets a lambda convert to the plain function
         // pointer in OptionRow. Whatever they need must come in through the three parameters.
         JsonOf(l) = true;
         return std::string();
     }},
    {"--quiet", "-q", false, kUpdateCommand, "",
     [](Line& l, Name, Value) {
         l.update.quiet = true;
         return std::string();
     }},
    {"--wait", "", true, kProbing, "",
     [](Line& l, Name n, Value v) { return Seconds(n, v, l.update.boardCodeWait); }},
    {"--reply-timeout", "", true, kUpdating, "",
     [](Line& l, Name n, Value v) { return Seconds(n, v, BlockAckWaitOf(l)); }, "ReplyTimeout"},
    {"--completion-timeout", "", true, kUpdating, "",
     [](Line& l, Name n, Value v) { return Seconds(n, v, CompletionWaitOf(l)); },
     "CompletionTimeout"},
    {"--firmware", "", true, kImages, "option --firmware needs a folder",
     [](Line& l, Name, Value v) {
         // Plain assignment makes the last value win, which is how a command line option overrides
         // the same entry read earlier from the configuration file.
         FirmwareFolderOf(l) = v;
         return std::string();
     },
     "Firmware"},
    {"--trusted-key", "", true, kImages, "option --trusted-key needs a minisign public key file",
     [](Line& l, Name, Value v) {
         TrustedKeyOf(l) = v;
         return std::string();
     },
     "TrustedKey"},
    {"--expect-board", "", true, kUpdating, "",
     [](Line& l, Name, Value v) { return ExpectBoard(l, v); }, "ExpectBoard"},
    {"--watch", "", true, kStationCommand, "option --watch needs a value",
     [](Line& l, Name, Value v) { return Watch(v, l.station); }, "Watch"},
    {"--log", "", true, kStationCommand, "option --log needs a value",
     [](Line& l, Name, Value v) {
         l.station.logFile = v;
         return std::string();
     },
     "Log"},
    {"--tag", "", true, kStationCommand, "",
     [](Line& l, Name, Value v) { return AddTag(v, l.station); }, "Tag"},
    {"--on-result", "", true, kStationCommand, "option --on-result needs a value",
     [](Line& l, Name, Value v) { return ResultHook(v, l.station); }, "OnResult"},
    {"--on-result-timeout", "", true, kStationCommand, "",
     [](Line& l, Name n, Value v) { return Seconds(n, v, l.station.resultHookWait); },
     "OnResultTimeout"},
    {"--metrics", "", true, kStationCommand, "",
     [](Line& l, Name, Value v) { return Metrics(v, l.station); }, "Metrics"},
    // Read before every other option (cli/options/StationConfigOptions.cpp): its entries go in
    // first, so that the command line's own options win.
    {"--config", "", true, kStationCommand,
     "option --config needs the station's configuration file",
     [](Line&, Name, Value) { return std::string(); }},
    {"--all", "", false, kPortsCommand, "",
     [](Line& l, Name, Value) {
         l.ports.all = true;
         return std::string();
     }},
    {"--names", "", false, kPortsCommand, "",
     [](Line& l, Name, Value) {
         l.ports.names = true;
         return std::string();
     }},
    {"--udev-rule", "", true, kPortsCommand, "--udev-rule needs a value",
     [](Line& l, Name, Value v) {
         // ApplyOption has already refused an empty value, because this row has a needs text.
         l.ports.udevRulePort = v;
         return std::string();
     }},
    {"--slot", "", true, kPortsCommand, "--slot needs a value",
     [](Line& l, Name, Value v) {
         l.ports.slot = v;
         return std::string();
     }},
    {"--by-serial", "", false, kPortsCommand, "",
     [](Line& l, Name, Value) {
         l.ports.bySerial = true;
         return std::string();
     }},
};

}  // namespace

unsigned CommandBit(CliCommand command) {
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // command is added. None gives 0, which shares no bit with a row's mask and so matches no
    // option.
    switch (command) {
        case CliCommand::Update:
            return kUpdateCommand;
        case CliCommand::Identify:
            return kIdentifyCommand;
        case CliCommand::Station:
            return kStationCommand;
        case CliCommand::Boards:
            return kBoardsCommand;
        case CliCommand::Ports:
            return kPortsCommand;
        case CliCommand::None:
            break;
    }
    return 0;
}

const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        // The name must match whole, case included. Without the test for an empty short name, an
        // empty argument would match the first row that has none, --json. The pointer refers to
        // the constant table and stays valid for the whole run.
        if (row.name == name || (!row.shortName.empty() && row.shortName == name)) {
            return &row;
        }
    }
    return nullptr;
}

const OptionRow* FindConfigOption(std::string_view key) {
    for (const OptionRow& row : kOptions) {
        // Rows without a key, such as --quiet and --config, cannot be given in the file. The empty
        // test keeps an empty key from finding the first of them.
        if (!row.configKey.empty() && row.configKey == key) {
            return &row;
        }
    }
    return nullptr;
}

std::string_view RefusalOf(CliCommand command, std::string_view name) {
    // The --wait row lacks the station's bit, so this gives that pair its own explanation. Other
    // pairs get an empty view, leaving the wording to the caller.
    if (command == CliCommand::Station && name == "--wait") {
        return "velnor station takes no --wait: each port probes until a receiver answers; stop "
               "it with Ctrl+C";
    }
    return {};
}

std::string ApplyOption(const OptionRow& row, const std::string& value, CommandLine& line) {
    // A row with an empty needs text passes the empty value on: --tag "" reaches AddTag, which
    // refuses it for having no equals sign.
    if (row.takesValue && value.empty() && !row.needs.empty()) {
        return std::string(row.needs);
    }
    // Passes the row's long name, not the spelling that was used, so a bad ReplyTimeout entry in
    // the configuration file is reported under --reply-timeout.
    return row.apply(line, row.name, value);
}

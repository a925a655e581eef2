#include "cli/options/CommandLine.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "portrun/ArgumentReader.h"
#include "cli/options/OptionTable.h"
#include "cli/options/StationConfigOptions.h"

namespace {

// The row of `table` whose `key` is `word`, or null.
template <typename Row, std::size_t N>
const Row* FindRow(const Row (&table)[N], std::string_view Row::*key, std::string_view word) {
    for (const Row& row : table) {
        if (row.*key == word) {
            return &row;
        }
    }
    return nullptr;
}

// What each command is called and what it says after an option or an argument it does not take.
struct Subcommand {
    std::string_view word;
    CliCommand command;
    bool takesPorts;        // arguments that are not options are its ports
    std::string_view hint;  // after "unknown option X for velnor WORD"
};

constexpr Subcommand kSubcommands[] = {
    {"update", CliCommand::Update, true, ""},
    {"boards", CliCommand::Boards, false, ""},
    {"ports", CliCommand::Ports, false,
     " (it lists every port of the map; it takes --json and --all, or --udev-rule PORT --slot "
     "NAME)"},
    {"station", CliCommand::Station, true, ""},
    // It sends no block: what velnor update takes for the transfer it leaves out.
    {"identify", CliCommand::Identify, true,
     " (it takes --wait, --firmware, --trusted-key and --json)"},
};

// Where the ports of the command being read go.
std::vector<std::string>& PortsOf(CommandLine& line) {
    return line.command == CliCommand::Station ? line.station.ports : line.update.ports;
}

// Reads every option after the command word with the one table: the error on `line.error`.
void ReadOptions(const std::vector<std::string>& arguments, std::size_t first,
                 const Subcommand& subcommand, CommandLine& line) {
    const std::string command = "velnor " + std::string(subcommand.word);
    const std::string hint(subcommand.hint);
    std::vector<std::string> stray;  // arguments of a command that takes no ports
    std::vector<std::string>& ports = subcommand.takesPorts ? PortsOf(line) : stray;
    CArgumentReader reader(arguments, first);
    for (;;) {
        const bool more = reader.NextOption(ports);
        if (!stray.empty()) {
            line.error = "unexpected argument " + stray.front() + " for " + command + hint;
            return;
        }
        if (!more) {
            return;
        }
        const std::string& name = reader.Name();
        if (const std::string_view refusal = RefusalOf(line.command, name); !refusal.empty()) {
            line.error = std::string(refusal);
            return;
        }
        const OptionRow* row = FindOption(name);
        if (row == nullptr || (row->commands & CommandBit(line.command)) == 0) {
            line.error = "unknown option " + reader.Argument() + " for " + command + hint;
            return;
        }
        std::string value;
        if (!row->takesValue) {
            if (!reader.TakesNoValue(line.error)) {
                return;
            }
        } else if (std::optional<std::string> given = reader.Value(line.error)) {
            value = std::move(*given);
        } else {
            if (!row->needs.empty()) {
                line.error = std::string(row->needs);
            }
            return;
        }
        if (row->name == "--config") {
            continue;  // read before the other options
        }
        if (std::string error = ApplyOption(*row, value, line); !error.empty()) {
            line.error = std::move(error);
            return;
        }
    }
}

// What the options cannot tell one by one: a port to work on, options that exclude each other.
void CheckWhole(CommandLine& line) {
    if (line.command == CliCommand::Update || line.command == CliCommand::Identify) {
        const UpdateArguments& update = line.update;
        const std::string command =
            line.command == CliCommand::Identify ? "velnor identify" : "velnor update";
        if (update.ports.empty()) {
            line.error = command + " needs at least one port, such as COM1 or /dev/ttyUSB0";
        }
        if (update.json && update.quiet) {
            line.error = "--json and --quiet do not go together: --json prints events, not a table";
        }
    } else if (line.command == CliCommand::Station) {
        const StationArguments& station = line.station;
        if (station.ports.empty() && station.watchPatterns.empty()) {
            line.error =
                "velnor station needs at least one port, such as COM1 or /dev/ttyUSB0, or --watch "
                "PATTERN";
        } else if (!station.resultHook.empty() && !station.logFile) {
            line.error = "--on-result runs after each record is written: give --log FILE too";
        }
    } else if (line.command == CliCommand::Ports) {
        const PortsArguments& ports = line.ports;
        const bool rule = !ports.udevRulePort.empty();
        if (rule != !ports.slot.empty()) {
            line.error = "--udev-rule PORT and --slot NAME go together";
        } else if (ports.bySerial && !rule) {
            line.error = "--by-serial goes with --udev-rule PORT --slot NAME";
        } else if (rule && (ports.json || ports.all || ports.names)) {
            line.error = "--udev-rule prints a rule: it takes no --json, --all or --names";
        }
    }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (arguments.empty()) {
        line.error = "no command given";
        return line;
    }
    std::size_t first = 0;
    const std::string& word = arguments[0];
    if (word == "--help" || word == "-h") {
        line.help = true;
        return line;
    }
    if (word == "--version" || word == "-V") {
        line.version = true;
        return line;
    }
    // `velnor help update` is `velnor update --help`.
    bool helpWord = false;
    std::string command = word;
    if (word == "help") {
        helpWord = true;
        if (arguments.size() == 1) {
            line.help = true;
            return line;
        }
        command = arguments[1];
        first = 1;
    }
    const Subcommand* subcommand = FindRow(kSubcommands, &Subcommand::word, command);
    if (subcommand == nullptr) {
        line.error = "unknown command " + command +
                     " (the commands are update, station, identify, ports and boards)";
        return line;
    }
    line.command = subcommand->command;
    if (helpWord) {
        line.help = true;
        return line;
    }
    // --help anywhere (before "--") asks for the help, whatever else the line holds.
    for (std::size_t i = first + 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            line.help = true;
            return line;
        }
    }
    line.update.identifyOnly = line.command == CliCommand::Identify;
    if (line.command == CliCommand::Station) {
        // A station's configuration file goes in before the command line's options.
        line.error = ReadStationConfigOption(arguments, first + 1, line);
        if (!line.error.empty()) {
            return line;
        }
    }
    ReadOptions(arguments, first + 1, *subcommand, line);
    if (line.error.empty()) {
        CheckWhole(line);
    }
    return line;
}

/*
 * Turns the argument words into one CommandLine value and runs nothing itself. ParseCommandLine
 * settles the top-level help and version words, finds the subcommand's row in a table and hands
 * the remaining words to that row's parser, which fills its own part of the same value. A parser
 * signals failure by putting text in line.error and returning early, so fields set before the bad
 * word keep their values and the error has to be looked at first. Options that differ only in
 * their target are table rows holding a pointer to member, so one piece of code stores them all.
 */
#include "cli/CommandLine.h"

#include <cstdint>
#include <string_view>

#include "cli/ArgumentReader.h"
#include "portrun/BoardExpectation.h"
#include "cli/StationCommandLine.h"

namespace {

using WaitField = std::chrono::milliseconds UpdateArguments::*;

struct WaitOption {
    std::string_view name;
    WaitField field;
};

// Each row is parsed by ParseSeconds and stored through its field, so a new wait needs only a row
// here. For velnor identify to accept it too, IdentifyTakes and the list in its error text must
// name it.
constexpr WaitOption kWaitOptions[] = {
    {"--wait", &UpdateArguments::boardCodeWait},
    {"--reply-timeout", &UpdateArguments::blockAckWait},
    {"--completion-timeout", &UpdateArguments::completionWait},
};

// The row of `table` whose `key` is `word`, or null.
template <typename Row, std::size_t N>
const Row* FindRow(const Row (&table)[N], std::string_view Row::*key, std::string_view word) {
    // The match is exact and the first matching row wins. The result points into the table itself,
    // which lives as long as the program for the constexpr tables used here.
    for (const Row& row : table) {
        if (row.*key == word) {
            return &row;
        }
    }
    return nullptr;
}

// A plain range test, independent of the locale and defined for negative char values, which
// std::isdigit is not.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What velnor identify leaves out of velnor update's options: it sends no block.
bool IdentifyTakes(std::string_view name) {
    return name == "--wait" || name == "--json" || name == "--firmware" || name == "--trusted-key";
}

// Serves both update and identify and tells them apart by line.command, which ParseCommandLine
// must therefore set before it calls this.
void ParseUpdate(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line) {
    UpdateArguments& update = line.update;
    update.identifyOnly = line.command == CliCommand::Identify;
    const std::string command = update.identifyOnly ? "velnor identify" : "velnor update";
    CArgumentReader reader(arguments, first);
    while (reader.NextOption(update.ports)) {
        const std::string& name = reader.Name();
        if (name == "--help" || name == "-h") {
            line.help = true;
            continue;
        }
        // Checked before any option is interpreted, so an option only update knows, such as
        // --reply-timeout or --quiet, is refused here for identify.
        if (update.identifyOnly && !IdentifyTakes(name)) {
            line.error = "unknown option " + reader.Argument() + " for " + command +
                         " (it takes --wait, --firmware, --trusted-key and --json)";
            return;
        }
        if (name == "--json" || name == "--quiet" || name == "-q") {
            if (!reader.TakesNoValue(line.error)) {
                return;
            }
            (name == "--json" ? update.json : update.quiet) = true;
            continue;
        }
        const WaitOption* wait = FindRow(kWaitOptions, &WaitOption::name, name);
        // Unknown names are turned away before a value is asked for, so the message speaks of the
        // unknown option and not of its value.
        if (wait == nullptr && name != "--firmware" && name != "--trusted-key" &&
            name != "--expect-board") {
            line.error = "unknown option " + reader.Argument() + " for " + command;
            return;
        }
        const std::optional<std::string> value = reader.Value(line.error);
        if (!value) {
            return;
        }
        if (name == "--expect-board") {
            if (!AddExpectedBoards(*value, update.expectedBoards, line.error)) {
                return;
            }
            continue;
        }
        // With --expect-board dealt with above, an option that has no wait row can only be
        // --firmware or --trusted-key.
        if (wait == nullptr) {
            const bool folder = name == "--firmware";
            if (value->empty()) {
                line.error = folder ? "option --firmware needs a folder"
                                    : "option --trusted-key needs a minisign public key file";
                return;
            }
            (folder ? update.firmwareFolder : update.trustedKey) = *value;
            continue;
        }
        const std::optional<std::chrono::milliseconds> bound = ParseSeconds(*value);
        if (!bound) {
            line.error = "option " + name +
                         " takes seconds above 0 and at most 86400, with at most three "
                         "decimals (such as 10, 0.5 or 0.025), not \"" +
                         *value + "\"";
            return;
        }
        // Writes the member named by the table row; when an option is repeated, the last value
        // stays.
        update.*(wait->field) = *bound;
    }
    if (!line.help && update.ports.empty()) {
        line.error = command + " needs at least one port, such as COM1 or /dev/ttyUSB0";
    }
    // Tested independently of the port check: with no port and both options given, this message
    // replaces the earlier one.
    if (!line.help && update.json && update.quiet) {
        line.error = "--json and --quiet do not go together: --json prints events, not a table";
    }
}

// The options of velnor boards that take a path, as "--name PATH" or "--name=PATH".
struct BoardsPathOption {
    std::string_view name;
    std::optional<std::string> CommandLine::*field;
    // The whole error text, used both when no word follows the option and when the path is empty.
    std::string_view missing;
};

constexpr BoardsPathOption kBoardsPathOptions[] = {
    {"--firmware", &CommandLine::boardsFirmware, "option --firmware needs a folder"},
    {"--trusted-key", &CommandLine::boardsTrustedKey,
     "option --trusted-key needs a minisign public key file"},
};

// Accepts the bare name or the name directly followed by '='. A longer word such as --firmwares
// matches no row and ends up as an unknown option.
const BoardsPathOption* FindBoardsPathOption(const std::string& argument) {
    for (const BoardsPathOption& option : kBoardsPathOptions) {
        if (argument == option.name ||
            (argument.size() > option.name.size() && argument.starts_with(option.name) &&
             argument[option.name.size()] == '=')) {
            return &option;
        }
    }
    return nullptr;
}

void ParseBoards(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line) {
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--json") {
            line.json = true;
        } else if (const BoardsPathOption* option = FindBoardsPathOption(argument)) {
            // For --firmware=/srv/fw the name is 10 characters long, so the path starts at index
            // 11, past the '='. With nothing after the '=', substr(11) is still valid and gives an
            // empty path, refused below.
            const std::size_t nameLength = option->name.size();
            std::string path =
                argument.size() > nameLength ? argument.substr(nameLength + 1) : std::string();
            if (argument == option->name) {
                if (i + 1 == arguments.size()) {
                    line.error = std::string(option->missing);
                    return;
                }
                // The following word is taken as the path whatever it looks like, and advancing i
                // keeps the loop from reading it again as an option.
                path = arguments[++i];
            }
            if (path.empty()) {
                line.error = std::string(option->missing);
                return;
            }
            line.*(option->field) = path;
        } else {
            line.error =
                (argument.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") +
                argument + " for velnor boards";
            return;
        }
    }
}

// Has no branch for --help, because ParseCommandLine looks for it before calling any parser.
void ParsePorts(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line) {
    for (std::size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") {
            line.ports.json = true;
        } else if (argument == "--all") {
            line.ports.all = true;
        } else if (argument == "--names") {
            line.ports.names = true;
        } else if (argument == "--by-serial") {
            line.ports.bySerial = true;
        } else if (argument == "--udev-rule" || argument == "--slot") {
            if (i + 1 >= arguments.size()) {
                line.error = argument + " needs a value";
                return;
            }
            (argument == "--slot" ? line.ports.slot : line.ports.udevRulePort) = arguments[++i];
        } else {
            line.error =
                (argument.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") +
                argument +
                " for velnor ports (it lists every port of the map; it takes --json "
                "and --all, or --udev-rule PORT --slot NAME)";
            return;
        }
    }
    // An empty string stands for "not given". The pairing is tested first, so the later branches
    // can take rule to mean that both values are present: --slot alone makes rule false and the
    // slot test true, which is the mismatch reported.
    const bool rule = !line.ports.udevRulePort.empty();
    if (rule != !line.ports.slot.empty()) {
        line.error = "--udev-rule PORT and --slot NAME go together";
    } else if (line.ports.bySerial && !rule) {
        line.error = "--by-serial goes with --udev-rule PORT --slot NAME";
    } else if (rule && (line.ports.json || line.ports.all || line.ports.names)) {
        line.error = "--udev-rule prints a rule: it takes no --json, --all or --names";
    }
}

// Each subcommand's word and the parser of what follows it.
struct Subcommand {
    std::string_view word;
    CliCommand command;
    // `first` is the index of the first word after the subcommand.
    void (*parse)(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line);
};

// The unknown-command message in ParseCommandLine lists these words separately and has to change
// along with the rows.
constexpr Subcommand kSubcommands[] = {
    {"update", CliCommand::Update, ParseUpdate},     {"boards", CliCommand::Boards, ParseBoards},
    {"ports", CliCommand::Ports, ParsePorts},        {"station", CliCommand::Station, ParseStation},
    {"identify", CliCommand::Identify, ParseUpdate},
};

}  // namespace

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    // Whole seconds, then at most three decimals: milliseconds are the finest a wait counts.
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // The bound is tested after each digit, so a long run of digits is refused before the
        // multiplication can overflow.
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (whole > static_cast<std::uint64_t>(kLongestWait.count())) {
            return std::nullopt;
        }
    }
    // At least one digit must come before the point: .5 is refused, 0.5 is accepted.
    if (i == 0) {
        return std::nullopt;
    }
    std::uint64_t milliseconds = whole * 1000;
    if (i < text.size()) {
        // Refuses a trailing point (5.) and a fourth decimal (1.2345).
        if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 3) {
            return std::nullopt;
        }
        // The first decimal counts 100 ms, the next 10, the third 1. For 0.025 that adds 0, 20 and
        // 5, giving 25 ms; 12.5 gives 12000 + 500.
        std::uint64_t scale = 100;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (!IsDigit(text[i])) {
                return std::nullopt;
            }
            milliseconds += static_cast<std::uint64_t>(text[i] - '0') * scale;
        }
    }
    // The exact limit, now in milliseconds; the test in the digit loop compared whole seconds with
    // the same count and is much looser. Zero in any spelling, such as 0.000, is refused too.
    if (milliseconds == 0 || milliseconds > static_cast<std::uint64_t>(kLongestWait.count())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(milliseconds);
}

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
    // Recognised only as the first word; after a subcommand it is left to that subcommand's
    // parser.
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
    // Also reached by `velnor help` followed by an unknown word, which is an error and not the
    // general help.
    if (subcommand == nullptr) {
        line.error = "unknown command " + command +
                     " (the commands are update, station, identify, ports and boards)";
        return line;
    }
    line.command = subcommand->command;
    // Words after the command named to help are ignored, since no parser runs.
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
    subcommand->parse(arguments, first + 1, line);
    return line;
}

// The command line of velnor: subcommands, options, waits and their errors.

#include <gtest/gtest.h>

#include "cli/options/CommandLine.h"
#include "portrun/OptionValues.h"

using namespace std::chrono_literals;

namespace {

// Each row is a valid update command line with the full set of options it must yield. Rows that
// leave an option out pin its default: 60 s for the board code, 10 s for a block's acknowledgement
// and 300 s for completion.
TEST(CommandLineTest, UpdateOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> ports;
        std::chrono::milliseconds wait, reply, completion;
        const char* firmware;  // nullptr: none
        bool json, quiet;
    };
    // The rows mix both spellings of a value, after a space and after an equals sign. Seconds
    // become whole milliseconds, so 12.25 gives 12250 ms. Ports keep the order in which they were
    // typed, and everything after a bare -- is a port, even a name that starts with a dash.
    const Case kCases[] = {
        {{"update", "COM1"}, {"COM1"}, 60s, 10s, 300s, nullptr, false, false},
        {{"update", "COM1", "/dev/ttyUSB0", "COM33"},
         {"COM1", "/dev/ttyUSB0", "COM33"},
         60s,
         10s,
         300s,
         nullptr,
         false,
         false},
        {{"update", "--wait", "5", "--reply-timeout=0.5", "--completion-timeout", "12.25", "COM2"},
         {"COM2"},
         5s,
         500ms,
         12250ms,
         nullptr,
         false,
         false},
        {{"update", "--json", "--firmware", "/fw", "COM1"},
         {"COM1"},
         60s,
         10s,
         300s,
         "/fw",
         true,
         false},
        {{"update", "-q", "--firmware=/a b", "COM1"},
         {"COM1"},
         60s,
         10s,
         300s,
         "/a b",
         false,
         true},
        {{"update", "--", "-odd-name"}, {"-odd-name"}, 60s, 10s, 300s, nullptr, false, false},
    };
    for (const Case& c : kCases) {
        // Names the row by its arguments when one of the checks below fails, since the loop gives
        // no other hint.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, CliCommand::Update);
        EXPECT_FALSE(line.help);
        EXPECT_EQ(line.update.ports, c.ports);
        EXPECT_EQ(line.update.boardCodeWait, c.wait);
        EXPECT_EQ(line.update.blockAckWait, c.reply);
        EXPECT_EQ(line.update.completionWait, c.completion);
        // Both sides fall back to the same text, so an absent folder matches a null pointer in the
        // table; a null pointer could not be turned into a string for the comparison.
        EXPECT_EQ(line.update.firmwareFolder.value_or("(none)"),
                  c.firmware ? c.firmware : "(none)");
        EXPECT_EQ(line.update.json, c.json);
        EXPECT_EQ(line.update.quiet, c.quiet);
    }
}

// Help is a flag beside the command, not a command: the parser still says which command the help
// is for, and None stands for the general help.
TEST(CommandLineTest, HelpAndOtherCommands) {
    struct Case {
        std::vector<std::string> arguments;
        CliCommand command;
        bool help, version, json;
    };
    // Asking for help or the version is never an error here, even where the command would
    // otherwise need more: update --help names no port, and the bad value x beside --help goes
    // unreported.
    const Case kCases[] = {
        {{"--help"}, CliCommand::None, true, false, false},
        {{"help"}, CliCommand::None, true, false, false},
        {{"help", "update"}, CliCommand::Update, true, false, false},
        {{"update", "--help"}, CliCommand::Update, true, false, false},
        // --help wins over what is missing or wrong beside it.
        {{"update", "--wait", "x", "--help"}, CliCommand::Update, true, false, false},
        {{"boards"}, CliCommand::Boards, false, false, false},
        {{"boards", "--json"}, CliCommand::Boards, false, false, true},
        {{"boards", "-h"}, CliCommand::Boards, true, false, false},
        {{"--version"}, CliCommand::None, false, true, false},
        {{"-V"}, CliCommand::None, false, true, false},
        {{"ports"}, CliCommand::Ports, false, false, false},
        {{"help", "ports"}, CliCommand::Ports, true, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        // This is the top-level json, which boards sets. The update and ports commands are checked
        // through the json field in their own options.
        EXPECT_EQ(line.json, c.json);
    }
}

// The flags of ports are independent and may come in either order; the bare command must leave all
// three off.
TEST(CommandLineTest, PortsOptions) {
    struct Case {
        std::vector<std::string> arguments;
        bool json, all;
        // Has a default so that only the row about --names needs to spell it out.
        bool names = false;
    };
    const Case kCases[] = {
        {{"ports"}, false, false},
        {{"ports", "--json"}, true, false},
        {{"ports", "--all", "--json"}, true, true},
        {{"ports", "--all"}, false, true},
        {{"ports", "--names"}, false, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.command, CliCommand::Ports);
        EXPECT_EQ(line.ports.json, c.json);
        EXPECT_EQ(line.ports.all, c.all);
        EXPECT_EQ(line.ports.names, c.names);
    }
}

// Compares whole messages, because the operator reads them as they are: each names the option or
// argument at fault and, for a bad value, quotes what was typed. A change of wording or of a
// command's option list has to be made here too.
TEST(CommandLineTest, Errors) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Several rows settle which complaint is made. A missing value is reported before a missing
    // port or partner option, so update --wait and ports --udev-rule both end in "needs a value".
    // An empty entry in a board list is a matter of form, at either end of the list, while 19O3,
    // with the letter O, is well formed but matches no board.
    const Case kCases[] = {
        {{}, "no command given"},
        {{"flash"},
         "unknown command flash (the commands are update, station, identify, ports and boards)"},
        {{"help", "flash"},
         "unknown command flash (the commands are update, station, identify, ports and boards)"},
        {{"update"}, "velnor update needs at least one port, such as COM1 or /dev/ttyUSB0"},
        {{"update", "--json"},
         "velnor update needs at least one port, such as COM1 or /dev/ttyUSB0"},
        {{"update", "--wait"}, "option --wait needs a value"},
        {{"update", "--wait", "0", "COM1"},
         "option --wait takes seconds above 0 and at most 86400, with at most three decimals "
         "(such as 10, 0.5 or 0.025), not \"0\""},
        {{"update", "--reply-timeout=-1", "COM1"},
         "option --reply-timeout takes seconds above 0 and at most 86400, with at most three "
         "decimals (such as 10, 0.5 or 0.025), not "
         "\"-1\""},
        {{"update", "--json=yes", "COM1"}, "option --json takes no value"},
        {{"update", "--firmware=", "COM1"}, "option --firmware needs a folder"},
        {{"update", "--baud", "9600", "COM1"}, "unknown option --baud for velnor update"},
        {{"update", "--json", "--quiet", "COM1"},
         "--json and --quiet do not go together: --json prints events, not a table"},
        {{"update", "--expect-board", "1903,", "COM1"},
         "option --expect-board takes board codes separated by commas, such as 1903,1955, not "
         "\"1903,\""},
        {{"station", "--expect-board=,1903", "COM1"},
         "option --expect-board takes board codes separated by commas, such as 1903,1955, not "
         "\",1903\""},
        {{"update", "--expect-board", "1903,19O3", "COM1"},
         "option --expect-board: no board of the catalogue has the code \"19O3\" (velnor "
         "boards lists them)"},
        {{"identify"}, "velnor identify needs at least one port, such as COM1 or /dev/ttyUSB0"},
        {{"identify", "--reply-timeout", "1", "COM1"},
         "unknown option --reply-timeout for velnor identify (it takes --wait, --firmware, "
         "--trusted-key and --json)"},
        {{"identify", "--expect-board", "1903", "COM1"},
         "unknown option --expect-board for velnor identify (it takes --wait, --firmware, "
         "--trusted-key and --json)"},
        {{"boards", "COM1"}, "unexpected argument COM1 for velnor boards"},
        {{"boards", "--all"}, "unknown option --all for velnor boards"},
        {{"ports", "COM1"},
         "unexpected argument COM1 for velnor ports (it lists every port of the map; it takes "
         "--json and --all, or --udev-rule PORT --slot NAME)"},
        {{"ports", "--jsn"},
         "unknown option --jsn for velnor ports (it lists every port of the map; it takes --json "
         "and --all, or --udev-rule PORT --slot NAME)"},
        {{"ports", "--udev-rule", "COM1"}, "--udev-rule PORT and --slot NAME go together"},
        {{"ports", "--slot", "bench-1"}, "--udev-rule PORT and --slot NAME go together"},
        {{"ports", "--udev-rule"}, "--udev-rule needs a value"},
        {{"ports", "--by-serial"}, "--by-serial goes with --udev-rule PORT --slot NAME"},
        {{"ports", "--json", "--udev-rule", "COM1", "--slot", "b"},
         "--udev-rule prints a rule: it takes no --json, --all or --names"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error);
    }
}

// --expect-board: repeatable, each code normalised as the catalogue normalises a reported one.
TEST(CommandLineTest, ExpectedBoards) {
    // Codes from a comma list and from a second use of the option add up in the order given: 1903,
    // then 19s5 read as 1955, then tm3a. The lower-case s counts as the digit 5, while tm3a keeps
    // its letters.
    const CommandLine update =
        ParseCommandLine({"update", "--expect-board", "1903,19s5", "--expect-board=tm3a", "COM1"});
    EXPECT_EQ(update.error, "");
    EXPECT_EQ(update.update.expectedBoards, (std::vector<std::string>{"1903", "1955", "tm3a"}));
    // Update and identify fill the same options structure, and this flag is what tells them apart.
    EXPECT_FALSE(update.update.identifyOnly);
    const CommandLine station = ParseCommandLine({"station", "--expect-board", "19S8", "COM1"});
    EXPECT_EQ(station.error, "");
    // Station goes through the same normalisation, here with a capital S: 19S8 becomes 1958.
    EXPECT_EQ(station.station.expectedBoards, std::vector<std::string>{"1958"});
    // Without the option the list is empty, so no board is expected in particular.
    EXPECT_TRUE(ParseCommandLine({"update", "COM1"}).update.expectedBoards.empty());
}

TEST(CommandLineTest, IdentifyTakesUpdatesArgumentsThatSendNothing) {
    const CommandLine line = ParseCommandLine(
        {"identify", "--wait", "3", "--json", "--firmware", "/fw", "COM1", "COM2"});
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.command, CliCommand::Identify);
    EXPECT_TRUE(line.update.identifyOnly);
    EXPECT_EQ(line.update.ports, (std::vector<std::string>{"COM1", "COM2"}));
    EXPECT_EQ(line.update.boardCodeWait, 3s);
    EXPECT_TRUE(line.update.json);
    EXPECT_EQ(line.update.firmwareFolder, "/fw");
    // Only the flag matters here: help for identify must be recognised like that for update and
    // ports.
    EXPECT_TRUE(ParseCommandLine({"help", "identify"}).help);
}

// One reader for every command: "--name=value" and "--name value" mean the same in each.
TEST(CommandLineTest, EveryCommandTakesAValueAfterAnEqualsSign) {
    // Mixes both spellings in one line and ends with --by-serial, a plain switch that must not
    // look for a value after it.
    const CommandLine ports =
        ParseCommandLine({"ports", "--udev-rule=/dev/ttyUSB0", "--slot", "bench-1", "--by-serial"});
    EXPECT_EQ(ports.error, "");
    EXPECT_EQ(ports.ports.udevRulePort, "/dev/ttyUSB0");
    EXPECT_EQ(ports.ports.slot, "bench-1");
    EXPECT_TRUE(ports.ports.bySerial);
    // No port is named, yet the line is valid, since a watch pattern is given. The tag shows that
    // an equals sign inside a separate value belongs to the value: lot=L-1 arrives whole and is
    // then split into the name lot and the value L-1.
    const CommandLine station = ParseCommandLine(
        {"station", "--on-result-timeout=2.5", "--tag", "lot=L-1", "--watch=/dev/ttyUSB*"});
    EXPECT_EQ(station.error, "");
    EXPECT_EQ(station.station.resultHookWait, 2500ms);
    EXPECT_EQ(station.station.tags, (std::vector<StationTag>{{"lot", "L-1"}}));
    EXPECT_EQ(station.station.watchPatterns, std::vector<std::string>{"/dev/ttyUSB*"});
    // An option of another command is unknown here, whatever it means there.
    EXPECT_EQ(ParseCommandLine({"boards", "--log", "x"}).error,
              "unknown option --log for velnor boards");
    EXPECT_EQ(ParseCommandLine({"station", "--all", "COM1"}).error,
              "unknown option --all for velnor station");
}

// Tests the number reader behind the time-out options directly. An empty optional means the text
// was refused, which is kept apart from a wait of zero.
TEST(CommandLineTest, Seconds) {
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> value;
    };
    // The range runs from 0.001 to 86400 inclusive, one millisecond to a day. 0.0001 has a fourth
    // decimal and is refused rather than rounded to nothing, and 86400.001 is one millisecond too
    // many. A point needs digits on both sides, signs, exponents and trailing spaces are not
    // taken, and twenty digits must be refused instead of overflowing into a valid number.
    const Case kCases[] = {
        {"1", 1s},         {"60", 60s},    {"0.5", 500ms},
        {"2.25", 2250ms},  {"0.001", 1ms}, {"86400", 86400s},
        {"0", {}},         {"0.0", {}},    {"0.0001", {}},
        {"86400.001", {}}, {"86401", {}},  {"", {}},
        {"-1", {}},        {"1.", {}},     {".5", {}},
        {"1e3", {}},       {"10 ", {}},    {"99999999999999999999", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSeconds(c.text), c.value);
    }
}

}  // namespace

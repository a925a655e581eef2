#pragma once
// The command line of `velnor`: which subcommand, its options and its ports, or what is wrong
// with it. Parsing is pure (no I/O, no port map): a name that is neither a COM name nor a device
// path is caught later, when the ports are resolved.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "station/MetricsServer.h"
#include "station/StationOptions.h"

enum class CliCommand {
    None,      // no subcommand: print the general help (exit 2 unless --help was asked for)
    Update,    // velnor update PORT...
    Boards,    // velnor boards
    Ports,     // velnor ports
    Station,   // velnor station PORT...
    Identify,  // velnor identify PORT...: `update` holds its arguments, with identifyOnly
};

struct UpdateArguments {
    std::vector<std::string> ports;  // as written
    std::chrono::milliseconds boardCodeWait{60'000};
    std::chrono::milliseconds blockAckWait{10'000};
    std::chrono::milliseconds completionWait{300'000};
    std::optional<std::string> firmwareFolder;
    std::optional<std::string> trustedKey;  // --trusted-key: the folder must be signed by it
    // --expect-board: the boards (normalised codes) the ports may update; empty: any.
    std::vector<std::string> expectedBoards;
    bool json = false;
    bool quiet = false;
    // velnor identify: probe, report what an update would do, send nothing else.
    bool identifyOnly = false;
};

// --reply-timeout, --completion-timeout and --expect-board are the station's options.
struct StationArguments : StationOptions {
    std::vector<std::string> ports;          // as written
    std::vector<std::string> watchPatterns;  // --watch: devices that appear become ports
    std::optional<std::string> firmwareFolder;
    std::optional<std::string> trustedKey;  // --trusted-key
    std::optional<std::string> logFile;     // --log: one JSON Lines record per update
    std::optional<MetricsAddress> metrics;  // --metrics: serve the metrics there
    bool json = false;
    // Where resultHook was given, for the error that refuses it: "--on-result", or the
    // configuration file's "FILE:LINE: OnResult".
    std::string resultHookOrigin;
};

struct PortsArguments {
    bool json = false;
    // With the fixed table: list the ports whose device is absent too (otherwise only counted).
    bool all = false;
    // --names, left out of the help: only the port names for the shell's completion, one a line.
    bool names = false;
    // --udev-rule PORT --slot NAME [--by-serial]: the udev rule that names PORT's slot.
    std::string udevRulePort;
    std::string slot;
    bool bySerial = false;
};

struct CommandLine {
    CliCommand command = CliCommand::None;
    bool help = false;     // --help (or `help`): print the help of `command` and succeed
    bool version = false;  // --version
    bool json = false;     // boards --json
    std::optional<std::string> boardsFirmware;    // boards --firmware DIR
    std::optional<std::string> boardsTrustedKey;  // boards --trusted-key FILE
    UpdateArguments update;
    PortsArguments ports;
    StationArguments station;
    std::string error;  // non-empty: the line is wrong; print it, then the usage, exit 2
};

// `arguments` excludes the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

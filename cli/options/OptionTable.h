#pragma once
// Every option of velnor's commands, declared once: its name, whether it takes a value, which
// commands accept it, and how its value is checked and stored. One parse loop
// (cli/options/CommandLine.cpp) and the station's configuration file read their options from
// here, so an option means the same and is refused in the same words wherever it is given.

#include <string>
#include <string_view>

#include "cli/options/CommandLine.h"

// The commands an option belongs to, as bits.
enum CommandBits : unsigned {
    kUpdateCommand = 1U << 0,
    kIdentifyCommand = 1U << 1,
    kStationCommand = 1U << 2,
    kBoardsCommand = 1U << 3,
    kPortsCommand = 1U << 4,
};

unsigned CommandBit(CliCommand command);

struct OptionRow {
    std::string_view name;       // "--quiet"
    std::string_view shortName;  // "-q", or empty
    bool takesValue;
    unsigned commands;  // CommandBits
    // For an option whose value may not be empty: what to say when it is empty or missing.
    // Empty: a missing value is "option NAME needs a value" and `apply` judges the rest.
    std::string_view needs;
    // Checks and stores the value ("" for an option without one); returns the operator's error,
    // empty when it went in. Where the value goes depends on line.command.
    std::string (*apply)(CommandLine& line, std::string_view name, const std::string& value);
    // The key that gives the option in a station's configuration file ("Log"), or empty.
    std::string_view configKey = {};
};

// The row named `name` (its long or its short name), or null.
const OptionRow* FindOption(std::string_view name);
// The row a station's configuration file gives by `key`, or null.
const OptionRow* FindConfigOption(std::string_view key);

// Why `command` refuses an option it knows of, in words that say what it does instead; empty
// when it does not refuse it that way.
std::string_view RefusalOf(CliCommand command, std::string_view name);

// Checks `value` against the row (an empty one where it may not be) and stores it; the error,
// empty when it went in.
std::string ApplyOption(const OptionRow& row, const std::string& value, CommandLine& line);

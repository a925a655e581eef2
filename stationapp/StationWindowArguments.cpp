/*
 * Turns the command line into a StationWindowArguments and holds the help text. The parser walks
 * the options one by one while the reader collects the ports; an option with a value is checked by
 * TakesValue and stored by Apply. The first error ends the walk, but what was stored before it
 * stays, so a caller has to look at the error before using the rest.
 */
#include "stationapp/StationWindowArguments.h"

#include "portrun/ArgumentReader.h"
#include "portrun/BoardExpectation.h"
#include "portrun/OptionValues.h"

// The option names are written out again in TakesValue, Apply and the parser, so a new option has
// to be added in each place it concerns.
const char kStationWindowHelp[] =
    "Usage: velnor-station [OPTION]... [PORT]...\n"
    "The station window: receiver after receiver on every port, one tile per port.\n"
    "\n"
    "PORT is a COM name of the Ports group (COM1), a device path (/dev/ttyUSB0) or an address\n"
    "(rfc2217://HOST:PORT). With ports or --watch the window starts them at once; without, it\n"
    "shows the Ports group's ports and waits for Start.\n"
    "\n"
    "  --log FILE         record every update in FILE (JSON Lines) for this run\n"
    "  --firmware DIR     take the images from DIR for this run\n"
    "  --watch PATTERN    every device matching PATTERN becomes a port as it appears,\n"
    "                     such as '/dev/serial/by-id/usb-*' (repeatable)\n"
    "  --language LANG    en or zh (default: the setting, else the locale)\n"
    "  --reply-timeout SECONDS\n"
    "                     wait this long for each block's acknowledgement (default 10)\n"
    "  --expect-board CODE[,CODE...]\n"
    "                     take only receivers that report one of these boards for this\n"
    "                     run; another is refused as unexpected-board before anything is\n"
    "                     sent to it (repeatable; default: the setting, else any board)\n"
    "  --help             show this help and end\n"
    "  --version          show the version and end\n"
    "\n"
    "The firmware folder, the log, the operator, the lot and the expected boards are kept in\n"
    "the settings (Dovrel.conf, group Station) when they are set in the window. Every record\n"
    "carries the operator and the lot as its tags; a port takes them, and the expected boards,\n"
    "when it starts.\n";

namespace {

// Keep this in step with Apply, whose last branch takes any name it does not test for as --watch:
// an option added only here would end up among the watch patterns.
bool TakesValue(const std::string& name) {
    return name == "--log" || name == "--firmware" || name == "--watch" || name == "--language" ||
           name == "--reply-timeout" || name == "--expect-board";
}

// Applies one option and its value; returns the error, empty when it went in.
std::string Apply(const std::string& name, const std::string& value,
                  StationWindowArguments& parsed) {
    // An empty value is refused for every option, since an empty language, for one, already means
    // that none was given.
    if (value.empty()) {
        return "option " + name + " needs a value";
    }
    if (name == "--reply-timeout") {
        // Read and refused as velnor reads it.
        std::chrono::milliseconds wait{0};
        std::string error = ReadSeconds(name, value, wait);
        // The wait is stored only when it was read without error, so a refused value never reaches
        // blockAckWait.
        if (error.empty()) {
            parsed.blockAckWait = wait;
        }
        return error;
    }
    if (name == "--expect-board") {
        std::string error;
        // Starts from the codes taken so far, so repeated options add up. The work is done on a
        // copy, and a refused value leaves the earlier list as it was.
        std::vector<std::string> codes = parsed.expectedBoards.value_or(std::vector<std::string>{});
        if (!AddExpectedBoards(value, codes, error)) {
            return error;
        }
        parsed.expectedBoards = std::move(codes);
        return {};
    }
    // A repeated --log, --firmware or --language replaces the value before it; --watch and
    // --expect-board collect theirs.
    if (name == "--log") {
        parsed.logFile = value;
    } else if (name == "--firmware") {
        parsed.firmwareFolder = value;
    } else if (name == "--language") {
        if (value != "en" && value != "zh") {
            return "--language takes en or zh, not \"" + value + "\"";
        }
        parsed.language = value;
    } else if (std::string refusal = WatchPatternRefusal(value); !refusal.empty()) {
        return refusal;
    } else {
        // Only --watch gets this far, with a pattern that was not refused.
        parsed.watchPatterns.push_back(value);
    }
    return {};
}

}  // namespace

StationWindowArguments ParseStationWindowArguments(const std::vector<std::string>& arguments) {
    StationWindowArguments parsed;
    CArgumentReader reader(arguments, 0);
    while (reader.NextOption(parsed.ports)) {
        const std::string& name = reader.Name();
        if (name == "--help" || name == "-h" || name == "--version") {
            if (!reader.TakesNoValue(parsed.error)) {
                return parsed;
            }
            (name == "--version" ? parsed.version : parsed.help) = true;
            // Parsing goes on after --help and --version, so a mistake later in the line is still
            // found: --help --bogus sets both help and error.
            continue;
        }
        if (!TakesValue(name)) {
            parsed.error = "unknown option " + reader.Argument() + "; see velnor-station --help";
            return parsed;
        }
        // No value means the reader has already put the reason in parsed.error.
        const std::optional<std::string> value = reader.Value(parsed.error);
        if (!value) {
            return parsed;
        }
        if (std::string error = Apply(name, *value, parsed); !error.empty()) {
            parsed.error = std::move(error);
            return parsed;
        }
    }
    return parsed;
}

#pragma once
// The command line of velnor-station, read before the application object exists:
//
//   velnor-station [--log FILE] [--firmware DIR] [--watch PATTERN]... [--language en|zh]
//                  [--reply-timeout SECONDS] [--expect-board CODE[,CODE...]]... [PORT...]
//
// Ports (COM names through the Ports group, device paths, addresses) and --watch patterns are
// taken as `velnor station` takes them. With either, the window starts them at once (a bench
// starts the window from its session's autostart); without, it shows the Ports group's ports,
// waiting for Start. --log, --firmware and --expect-board hold for this run and leave the
// settings as they are.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct StationWindowArguments {
    std::vector<std::string> ports;
    std::vector<std::string> watchPatterns;
    std::optional<std::string> logFile;
    std::optional<std::string> firmwareFolder;
    // --expect-board, normalised as velnor normalises it; nothing: the setting.
    std::optional<std::vector<std::string>> expectedBoards;
    std::string language;  // "en", "zh"; empty: the setting, else the locale
    std::optional<std::chrono::milliseconds> blockAckWait;  // --reply-timeout
    bool help = false;
    bool version = false;
    std::string error;  // non-empty: the line cannot be used (what is wrong and what to do)
};

// Every argument after the program's name. Qt's own options (-platform ...) are not taken here:
// an option this program does not know is an error.
StationWindowArguments ParseStationWindowArguments(const std::vector<std::string>& arguments);

// "velnor-station: ..." help text.
extern const char kStationWindowHelp[];

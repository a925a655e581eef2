// velnor: the command-line updater.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/BoardsCommand.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/HelpTexts.h"
#include "cli/PortsCommand.h"
#include "cli/StationCommand.h"
#include "cli/TerminalText.h"
#include "cli/UpdateCommand.h"
#include "serial/EnumWords.h"
#include "version/Version.h"

namespace {

// In CliCommand's order: no subcommand has the general help.
constexpr const char* kHelpTexts[] = {kGeneralHelp, kUpdateHelp, kBoardsHelp, kPortsHelp,
                                      kStationHelp};
static_assert(std::size(kHelpTexts) == WordCount(CliCommand::Station));

const char* HelpOf(CliCommand command) {
    return WordFor(command, kHelpTexts, kGeneralHelp);
}

// What the command printed must have reached standard output: a script reading a table or JSON
// from a full disk (`> /dev/full`) must not take a run for sound. The status of a run that had
// already failed or was interrupted stands.
int CheckedOutput(int status) {
    std::cout.flush();
    if (std::cout) {
        return status;
    }
    const int error = errno;
    std::cerr << "velnor: error: standard output could not be written ("
              << (error != 0 ? std::strerror(error) : "write failed")
              << "); what velnor printed is incomplete\n";
    return status == kExitUpdated ? kExitPortFailed : status;
}

int Run(const CommandLine& line) {
    if (line.version) {
        std::cout << VelnorVersionLine("velnor");
        return kExitUpdated;
    }
    if (line.help) {
        std::cout << HelpOf(line.command);
        return kExitUpdated;
    }
    switch (line.command) {
        case CliCommand::Boards:
            return RunBoardsCommand(line.boardsFirmware, line.boardsTrustedKey, line.json, std::cout, std::cerr);
        case CliCommand::Ports:
            return RunPortsCommand(line.ports, std::cout, std::cerr);
        case CliCommand::Update:
            return RunUpdateCommand(line.update, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
        case CliCommand::Station:
            return RunStationCommand(line.station, std::cout, std::cerr,
                                     isatty(STDOUT_FILENO) == 1);
        case CliCommand::None:
            break;
    }
    std::cerr << kGeneralHelp;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (`velnor ... | head`) must not kill a run mid-update.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.error.empty()) {
        // The error quotes what was typed, which may hold any byte.
        std::cerr << "velnor: error: " << PrintableText(line.error) << "\n\n"
                  << HelpOf(line.command);
        return kExitUsage;
    }
    return CheckedOutput(Run(line));
}

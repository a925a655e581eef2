// velnor: the command-line updater.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/HelpTexts.h"
#include "cli/boards/BoardsCommand.h"
#include "cli/options/CommandLine.h"
#include "cli/output/TerminalText.h"
#include "cli/output/TerminalWidth.h"
#include "cli/ports/PortsCommand.h"
#include "cli/station/StationCommand.h"
#include "cli/update/IdentifyCommand.h"
#include "cli/update/UpdateCommand.h"
#include "serial/EnumWords.h"
#include "version/Version.h"

namespace {

// In CliCommand's order: no subcommand has the general help.
constexpr const char* kHelpTexts[] = {kGeneralHelp, kUpdateHelp,  kBoardsHelp,
                                      kPortsHelp,   kStationHelp, kIdentifyHelp};
static_assert(std::size(kHelpTexts) == WordCount(CliCommand::Identify));
constexpr const char* kCommandWords[] = {"", "update", "boards", "ports", "station", "identify"};
static_assert(std::size(kCommandWords) == WordCount(CliCommand::Identify));

const char* HelpOf(CliCommand command) {
    return WordFor(command, kHelpTexts, kGeneralHelp);
}

// The first line of a command's help, "Usage: velnor update [OPTIONS] PORT...", and where the
// rest is: what a mistyped line gets, so the error stays in sight.
std::string UsageLine(CliCommand command) {
    const std::string help = HelpOf(command);
    const std::string first = help.substr(0, help.find('\n'));
    const char* word = WordFor(command, kCommandWords);
    return first + "  (see velnor " + (*word != '\0' ? std::string(word) + " " : "") + "--help)\n";
}

// Standard output is a pipe whose reader has closed it (`velnor boards --json | head -1`).
bool ReaderHasGone(int error) {
    if (error == EPIPE) {
        return true;
    }
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0;
}

// What the command printed must have reached standard output: a script reading a table or JSON
// from a full disk (`> /dev/full`) must not take a run for sound. The status of a run that had
// already failed or was interrupted stands. A reader that closed the pipe took what it wanted:
// that is its choice, not a fault, so the run ends quietly with its own status.
int CheckedOutput(int status) {
    std::cout.flush();
    if (std::cout) {
        return status;
    }
    const int error = errno;
    if (ReaderHasGone(error)) {
        return status;
    }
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
            return RunBoardsCommand(line.boardsFirmware, line.boardsTrustedKey, line.json,
                                    std::cout, std::cerr);
        case CliCommand::Ports:
            return RunPortsCommand(line.ports, std::cout, std::cerr);
        case CliCommand::Update:
            return RunUpdateCommand(line.update, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1,
                                    ColumnsOf(STDOUT_FILENO));
        case CliCommand::Station: {
            // The records name the tool that wrote them.
            StationArguments station = line.station;
            station.toolVersion = VelnorProjectVersion();
            station.toolCommit = VelnorCommit();
            return RunStationCommand(station, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1,
                                     ColumnsOf(STDOUT_FILENO));
        }
        case CliCommand::Identify:
            return RunIdentifyCommand(line.update, std::cout, std::cerr);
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
        // A bare `velnor` gets the list of commands; a mistyped line gets its usage, so the
        // error stays in sight.
        std::cerr << "velnor: error: " << PrintableText(line.error) << "\n"
                  << (arguments.empty() ? std::string("\n") + kGeneralHelp
                                        : UsageLine(line.command));
        return kExitUsage;
    }
    return CheckedOutput(Run(line));
}

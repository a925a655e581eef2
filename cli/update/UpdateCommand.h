#pragma once
// `velnor update PORT...`: resolves the ports, checks the firmware folder, runs one update
// session per port at once and reports; returns the exit status (ExitStatus.h).
//
// Threads: the main thread. SIGINT and SIGTERM stop every session (each finishes the frame on
// its way and closes its port) and the run ends with kExitInterrupted. `outColumns`: the width
// of the terminal standard output goes to, which the lines and the summary are fitted to.

#include <ostream>

#include "cli/options/CommandLine.h"
#include "cli/output/TerminalWidth.h"

int RunUpdateCommand(const UpdateArguments& arguments, std::ostream& out, std::ostream& err,
                     bool outIsTerminal, ColumnsSource outColumns = {});

#pragma once
// `velnor station [OPTIONS] PORT...`: a bench that updates receiver after receiver on every
// port (StationPort.h) until Ctrl+C or SIGTERM, records each update (--log) and takes the
// devices that appear under --watch as ports of their own.
//
// Returns the exit status: 0 when nothing failed or was interrupted, 1 otherwise (an update
// failed or was interrupted, a port could not be opened, a record could not be written), 2 for
// a bad command line, an unknown port, a bad firmware folder or a log that cannot be opened.
//
// Threads: the main thread. SIGINT and SIGTERM end the station. `outColumns`: the width of the
// terminal standard output goes to, which the lines and the summary are fitted to.

#include <ostream>

#include "cli/options/CommandLine.h"
#include "cli/output/TerminalWidth.h"

int RunStationCommand(const StationArguments& arguments, std::ostream& out, std::ostream& err,
                      bool outIsTerminal, ColumnsSource outColumns = {});

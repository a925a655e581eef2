#pragma once
// `velnor ports`: every port of the map with what the system knows about it and whether velnor
// can open it, and why not (docs/cli.md). It reads the same Ports group as `velnor update`,
// opens only the mapped devices that exist, only to close them again, and changes nothing.

#include <ostream>

#include "cli/options/CommandLine.h"

// Writes the listing to `out` and the settings file's warnings to `err`. Returns the exit
// status: always 0, whatever the ports' state (a script reads the state from the rows).
int RunPortsCommand(const PortsArguments& arguments, std::ostream& out, std::ostream& err);

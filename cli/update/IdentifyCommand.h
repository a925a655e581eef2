#pragma once
// velnor identify PORT...: probes every port at once, waits up to --wait for each boot loader's
// board code, and prints what an update would do with each receiver. Nothing but the probes is
// sent: no speed change, no block.

#include <ostream>

#include "cli/options/CommandLine.h"

// `arguments` as velnor update's, with identifyOnly. Exit 0 when every port answered, 1 when one
// did not, 2 for a port or firmware folder that is wrong, 130 when interrupted.
int RunIdentifyCommand(const UpdateArguments& arguments, std::ostream& out, std::ostream& err);

#pragma once
// The options of `velnor station`: as `velnor update` where they mean the same, without --wait
// (a station probes until a receiver answers), with --watch, --log, --metrics and the rest. With
// --config FILE the station's configuration file is read here: its entries go in before the
// command line's options.

#include <cstddef>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

// Fills line.station from arguments[first...], or line.error.
void ParseStation(const std::vector<std::string>& arguments, std::size_t first, CommandLine& line);

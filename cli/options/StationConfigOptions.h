#pragma once
// `velnor station --config FILE`: the station's configuration file, read before the command
// line's other options. Each of its entries is an option of the table (cli/options/OptionTable.h)
// under another name, checked as that option is.

#include <cstddef>
#include <string>
#include <vector>

#include "cli/options/CommandLine.h"

// Finds --config among arguments[first...] and puts the file's entries into line.station; the
// error (the option given twice or without its file, or the file's fault named by file and
// line), empty when there was none or it went in.
std::string ReadStationConfigOption(const std::vector<std::string>& arguments, std::size_t first,
                                    CommandLine& line);

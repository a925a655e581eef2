#pragma once
// Checks, from a simulated receiver's summary, that every transfer it saw got the same blocks:
// the floor sender and the program must send exactly the same thing, or the ratio between them
// compares different work.

#include <map>
#include <string>

// Compares mode, block count, record ids and the blocks of each, data bytes, line speeds and
// the completion reply of every transfer in `summary` (CSimProcess::ParseSummary) with the first
// one, and looks for address errors and bad frames. One line for the report: "N transfers alike,
// ..." when all agree, otherwise what differs.
std::string CheckSimTransfers(const std::map<std::string, std::string>& summary);

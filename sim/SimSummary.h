#pragma once
// What the simulator reports at exit, and the --save files.
//
// The summary is one "key: value" per line, keys in a fixed order, so that tests can parse it
// (CSimProcess::ParseSummary) and people can read it. Lists are comma-separated without blanks;
// yes/no values are the words yes and no. Keys are explained in the help text.

#include <string>
#include <vector>

#include "sim/SimBootLoader.h"
#include "sim/SimRunner.h"

struct SimSummaryInput {
    const SimStats& stats;
    const SimLineCounts& line;
    std::uint64_t garbageBytes;
    const std::vector<std::string>& savedFiles;
    SimStopReason stopReason;
};

std::string FormatSimSummary(const SimSummaryInput& input);

// Writes the data of the last transfer that received blocks: PREFIX.bin in normal mode (per
// block its record id byte and its 128 data bytes); PREFIX-PXA271.bin and PREFIX-FPGA.bin in
// dual mode (the data of the record id 21 and 20 blocks, cut to the two sizes). Returns the
// files written, none when no transfer received a block. Throws std::system_error naming the
// file that could not be written.
std::vector<std::string> SaveSimData(const std::string& prefix, const SimReceivedData& data,
                                     std::uint64_t pxaSize, std::uint64_t fpgaSize);

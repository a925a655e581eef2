#pragma once
// Reading one file of a firmware folder, bounded: only a regular file is read (a folder, a named
// pipe that would block for ever, a device such as /dev/zero that never ends, are refused by
// what they are), and its size is checked before a byte is read, so a file larger than anything
// it may hold costs no memory and no time. Links are followed: what counts is what the name
// leads to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace imagetool {

struct FirmwareFileBytes {
    std::vector<std::uint8_t> bytes;
    // What is wrong, in words ("file is missing", "is a named pipe, not a regular file", "has
    // 5000000000 bytes, more than the 4294967295 ..."); nothing when the bytes were read.
    std::optional<std::string> fault;
    bool missing = false;  // the fault is that there is no such file
};

// Reads the whole file when it is a regular file of at most maxBytes bytes. `limitWhy` says what
// the bound is, for the fault text ("a 32-bit length word can describe").
FirmwareFileBytes ReadFirmwareFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                   const std::string& limitWhy);

}  // namespace imagetool

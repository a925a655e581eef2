#pragma once
// The SHA-256 of one file of a firmware folder, read in pieces: only a regular file is read (a
// named pipe or a device is refused by what it is, without waiting on it), and its size is
// checked before a byte is read, so a hostile folder costs neither unbounded memory nor time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "update/images/Sha256.h"

struct FileSha256 {
    std::optional<Sha256Digest> digest;
    std::string fault;  // "file is missing", "is a folder, not a regular file", "has N bytes, ..."
};

FileSha256 Sha256OfFile(const std::filesystem::path& file, std::uint64_t maxBytes);

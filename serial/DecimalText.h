#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads a decimal number at the start of text the way the program's settings are read: leading
// blanks (and other white space) skipped, an optional sign, then the digits up to the first
// other character. Empty when no digit follows. A number beyond the 32-bit range gives the
// nearest 32-bit value. Pure; any thread.
std::optional<std::int32_t> ReadLeadingDecimal(std::string_view text);

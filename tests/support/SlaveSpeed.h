#pragma once

#include <cstdint>

// Reads the exact output speed of a terminal through the kernel's termios2 request. Kept in a
// file of its own: the kernel's terminal header cannot meet the C library's. Deliberately not
// the serial layer's own reader, so the tests check that code against an independent one.
bool ReadTerminalSpeed(int fd, std::uint32_t& bitsPerSecond);

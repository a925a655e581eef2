#pragma once
// The bit rate a pseudo-terminal's peer has set. On Linux the terminal settings read through the
// master are the slave's, so the simulator sees the speed the program chose (9600 while probing,
// 115200 for the boards that switch), standard or not.
//
// Kept in a file of its own: it needs the kernel's terminal structures, which clash with
// <termios.h>.

#include <cstdint>

// 0 when the speed cannot be read.
std::uint32_t ReadSimLineSpeed(int masterFd);

#pragma once

#include <cstdint>

// Exact line speeds through the kernel's termios2 interface, which carries the speed as a number
// of bits per second and so also takes speeds that have no standard B constant (BOTHER).
//
// Kept apart from everything that includes <termios.h>: the kernel's and the C library's
// terminal headers cannot meet in one translation unit. Both calls return 0 or the errno value
// of the failed ioctl. Any thread may call them on a descriptor it may use.

// The output speed the device currently has.
int ReadLineSpeed(int fd, std::uint32_t& bitsPerSecond);

// Sets input and output speed to bitsPerSecond with BOTHER, leaving every other setting.
int WriteCustomLineSpeed(int fd, std::uint32_t bitsPerSecond);

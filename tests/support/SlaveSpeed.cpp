/*
 * Fetches termios2 by ioctl and leaves the caller's value untouched when that fails.
 */
#include "SlaveSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool ReadTerminalSpeed(int fd, std::uint32_t& bitsPerSecond) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return false;
    }
    bitsPerSecond = settings.c_ospeed;
    return true;
}

/*
 * Reads and sets a terminal's speed as a plain number; both calls start from the settings the
 * device has at that moment.
 */
#include "serial/LineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

int ReadLineSpeed(int fd, std::uint32_t& bitsPerSecond) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return errno;
    }
    bitsPerSecond = settings.c_ospeed;
    return 0;
}

int WriteCustomLineSpeed(int fd, std::uint32_t bitsPerSecond) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) {
        return errno;
    }
    // Both speed fields are emptied first, since OR-ing BOTHER onto old CBAUD bits could form
    // another speed code.
    settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = bitsPerSecond;
    settings.c_ospeed = bitsPerSecond;
    if (ioctl(fd, TCSETS2, &settings) != 0) {
        return errno;
    }
    return 0;
}

#include "sim/SimLineSpeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

std::uint32_t ReadSimLineSpeed(int masterFd) {
    // termios2 carries the speed as a number, also for rates without a B constant.
    termios2 modes{};
    if (ioctl(masterFd, TCGETS2, &modes) != 0) {
        return 0;
    }
    return modes.c_ospeed;
}

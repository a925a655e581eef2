/*
 * Reads a terminal's width from its descriptor, at once or through a reusable source.
 */
#include "cli/output/TerminalWidth.h"

#include <sys/ioctl.h>

std::size_t TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

ColumnsSource ColumnsOf(int fd) {
    return [fd] { return TerminalColumns(fd); };
}

/*
 * Opens a pseudo-terminal master, unlocks its slave and sets the line raw, all in the constructor,
 * so an object that exists is ready for a peer to open the slave path. The descriptor is owned
 * here and closed by the destructor; callers only borrow it.
 */
#include "sim/SimPty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/SimLineSpeed.h"

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

CSimPty::CSimPty() {
    masterFd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd_ < 0) {
        ThrowErrno("posix_openpt");
    }
    // The destructor does not run when the constructor throws, so the catch below closes the
    // master.
    try {
        if (grantpt(masterFd_) != 0) {
            ThrowErrno("grantpt");
        }
        if (unlockpt(masterFd_) != 0) {
            ThrowErrno("unlockpt");
        }
        char path[256];
        // ptsname_r returns its error number, so that is thrown instead of errno.
        if (const int failure = ptsname_r(masterFd_, path, sizeof path); failure != 0) {
            throw std::system_error(failure, std::generic_category(), "ptsname_r");
        }
        slavePath_ = path;
        // The present flags are read first so that O_NONBLOCK is added to them; the runner reads
        // until EAGAIN and would hang on a blocking master.
        const int flags = fcntl(masterFd_, F_GETFL);
        if (flags < 0 || fcntl(masterFd_, F_SETFL, flags | O_NONBLOCK) != 0) {
            ThrowErrno("fcntl");
        }
        termios modes{};
        if (tcgetattr(masterFd_, &modes) != 0) {
            ThrowErrno("tcgetattr");
        }
        cfmakeraw(&modes);
        if (tcsetattr(masterFd_, TCSANOW, &modes) != 0) {
            ThrowErrno("tcsetattr");
        }
    } catch (...) {
        close(masterFd_);
        throw;
    }
}

CSimPty::~CSimPty() {
    close(masterFd_);
}

std::uint32_t CSimPty::LineSpeed() const {
    return ReadSimLineSpeed(masterFd_);
}

void CSimPty::Purge() {
    tcflush(masterFd_, TCIOFLUSH);
}

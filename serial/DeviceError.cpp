/*
 * Sorts errno values into what they mean for an open and, in a separate switch, for a transfer,
 * and fetches the system's wording for a value.
 */
#include "serial/DeviceError.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two shapes: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* PickErrorText(const char* returned, const char*) {
    return returned;
}
[[maybe_unused]] const char* PickErrorText(int, const char* buffer) {
    return buffer;
}

}  // namespace

OpenFault ClassifyOpenError(int error) {
    switch (error) {
        case 0:
            return OpenFault::None;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFault::Absent;
        case EBUSY:
        // On Linux EWOULDBLOCK is the same number as EAGAIN, so the value that means a taken lock
        // here means Retry in ClassifyTransferError.
        case EWOULDBLOCK:
            return OpenFault::InUse;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenFault::NoAccess;
        case ENOTTY:
            return OpenFault::NotSerial;
        default:
            return OpenFault::Other;
    }
}

TransferFault ClassifyTransferError(int error) {
    switch (error) {
        case 0:
            return TransferFault::None;
        case EAGAIN:
        case EINTR:
            return TransferFault::Retry;
        case EIO:
        case ENXIO:
        case ENODEV:
        case EBADF:
        case EPIPE:
            return TransferFault::DeviceGone;
        case ETIMEDOUT:
            return TransferFault::TimedOut;
        case ECANCELED:
            return TransferFault::Cancelled;
        default:
            return TransferFault::Other;
    }
}

std::string DeviceErrorText(int error) {
    char buffer[256] = {};
    // The return type of strerror_r picks the overload at compile time. The GNU form may return a
    // fixed string and leave buffer empty, so buffer alone would not do.
    return PickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

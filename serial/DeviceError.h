#pragma once

#include <string>

// The one place where the serial layer turns errno values into meaning.
//
// Every device call of the layer reports 0 on success or the errno value that the failed system
// call left; these functions say what such a value means for the program and give the system's
// own text for it. Any thread may call them.

// What a failed open of a serial device means.
enum class OpenFault {
    None,
    Absent,     // no such device (ENOENT, ENODEV, ENXIO, ENOTDIR)
    InUse,      // another program holds the port (EBUSY, or the lock is taken: EWOULDBLOCK)
    NoAccess,   // no permission (EACCES, EPERM, EROFS)
    NotSerial,  // the path is not a terminal device (ENOTTY)
    Other,
};

// What a failed read, write or status query on an open device means.
enum class TransferFault {
    None,
    Retry,       // nothing could be done right now (EAGAIN, EINTR): wait and try again
    DeviceGone,  // the device went away or was closed under us (EIO, ENXIO, ENODEV, EBADF, EPIPE):
                 // stop using it; only closing it is left
    TimedOut,    // the write time-out ran out (ETIMEDOUT)
    Cancelled,   // the port is being torn down (ECANCELED)
    Other,
};

OpenFault ClassifyOpenError(int error);
TransferFault ClassifyTransferError(int error);

// The system's text for the error, in the language of the program's locale (strerror).
std::string DeviceErrorText(int error);

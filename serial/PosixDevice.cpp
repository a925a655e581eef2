/*
 * Holds one terminal device open for exclusive use and moves settings and bytes through its
 * descriptor. OpenExclusive must succeed before the reading, writing and settings methods are
 * used; Close, which the destructor and a new OpenExclusive also call, takes back low latency and
 * the exclusive mark. CheckOpen stands apart: it tries an open on a descriptor of its own and
 * keeps nothing. The descriptor does not block, so WriteAll waits in poll when the driver has no
 * room. Errors are returned as errno values, with 0 for success.
 */
#include "serial/PosixDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "serial/DeviceError.h"
#include "serial/LineSpeed.h"
#include "serial/SerialTrace.h"

namespace {

// Modem-line requests that a device without modem lines turns down.
bool IsNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

// `request` is TIOCMBIS to raise RTS or TIOCMBIC to drop it; the other modem lines stay as they
// are. A device without such lines, like a pseudo-terminal, counts as done.
int ChangeRts(int fd, unsigned long request) {
    int bits = TIOCM_RTS;
    if (ioctl(fd, request, &bits) != 0 && !IsNoModemLines(errno)) {
        return errno;
    }
    return 0;
}

}  // namespace

CPosixDevice::~CPosixDevice() {
    Close();
}

int CPosixDevice::OpenExclusive(const std::string& path, std::int32_t tracePort) {
    Close();
    int fd = -1;
    do {
        // O_NONBLOCK keeps open from waiting for a carrier signal, and O_NOCTTY keeps the device
        // from becoming our controlling terminal. O_CLOEXEC matters for the lock: a started
        // program that inherited the descriptor would keep it held after our Close.
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno;
    }
    // The lock is what keeps a second opener out for every user; TIOCEXCL does so only for
    // users without the right to override it, so a terminal that another program already holds
    // in exclusive use is refused here too, even when our privilege got the open through.
    int exclusive = 0;
    int error = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
        error = errno;
    } else if (exclusive != 0) {
        error = EBUSY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        // When the lock is refused, the || skips TIOCEXCL, so errno is still the lock's and
        // another program's terminal is not marked.
        error = errno;
    }
    if (error != 0) {
        close(fd);
        return error;
    }
    // The members are set only after every check has passed. After a failed open the descriptor
    // stays -1, and Close has nothing to do.
    descriptor = fd;
    openPath = path;
    tracePortNumber = tracePort;
    // Low latency is a gain, not a condition: a refusal goes into the trace note and the open
    // still succeeds.
    const LowLatencyOutcome outcome = lowLatency.Enable(fd);
    std::string note =
        "low latency on " + path + ": " + std::string(LowLatencyOutcomeText(outcome));
    if (outcome == LowLatencyOutcome::Refused) {
        note += ": " + DeviceErrorText(lowLatency.Error());
    }
    TraceSerialNote(tracePort, note);
    return 0;
}

void CPosixDevice::Close() {
    if (descriptor < 0) {
        return;
    }
    // This needs the open descriptor, so it comes before close. A failure is only traced, because
    // the device must be released all the same.
    if (const int error = lowLatency.Restore(descriptor); error != 0) {
        TraceSerialNote(tracePortNumber,
                        "low latency on " + openPath + " not put back: " + DeviceErrorText(error));
    }
    // Exclusive use outlives our descriptor when someone else still has the terminal open.
    ioctl(descriptor, TIOCNXCL);
    close(descriptor);
    descriptor = -1;
}

CPosixDevice::OpenCheck CPosixDevice::CheckOpen(const std::string& path,
                                                ISerialDriverRequests& driver) {
    OpenCheck check;
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        check.error = errno;
        return check;
    }
    // Reading the exclusive-use mark changes nothing; it also refuses a path that is no terminal
    // (ENOTTY), as OpenExclusive's TIOCEXCL would. A set mark only lets a privileged open through.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) {
        check.error = errno;
    } else if (exclusive != 0) {
        check.error = EBUSY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        check.error = errno;
    } else {
        int flags = 0;
        check.driverHasSerialInfo = QuerySerialDriver(driver, fd, flags);
        // The flags mean something only when the query succeeded; otherwise lowLatencyOn is false.
        check.lowLatencyOn = check.driverHasSerialInfo && (flags & ASYNC_LOW_LATENCY) != 0;
    }
    close(fd);  // gives the lock back
    return check;
}

int CPosixDevice::MakeReadsNonBlocking() {
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0) {
        return errno;
    }
    // With both at 0 a read takes what is queued and does not wait for a first byte or a timer.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        return errno;
    }
    return 0;
}

int CPosixDevice::ReadLineState(LineState& state) {
    termios settings{};
    if (tcgetattr(descriptor, &settings) != 0) {
        return errno;
    }
    std::uint32_t speed = 0;
    // The driver is asked for the actual speed first, because the termios speed codes name
    // standard rates only; they serve as the fallback.
    if (ReadLineSpeed(descriptor, speed) != 0) {
        speed = StandardSpeedValue(cfgetospeed(&settings));
    }
    // Working on a copy leaves the caller's state untouched on failure, and fields not set here
    // keep the caller's values.
    LineState read = state;
    DecodeTermios(settings, read);
    read.baudRate = speed;
    int lines = 0;
    // Under hardware flow control the driver moves RTS itself, so its present level says nothing
    // about the setting. A device that cannot report its lines reads as disabled.
    if ((settings.c_cflag & CRTSCTS) != 0) {
        read.rtsControl = kRtsControlHandshake;
    } else if (ioctl(descriptor, TIOCMGET, &lines) == 0 && (lines & TIOCM_RTS) != 0) {
        read.rtsControl = kRtsControlEnable;
    } else {
        read.rtsControl = kRtsControlDisable;
    }
    state = read;
    return 0;
}

int CPosixDevice::WriteLineState(const LineState& state) {
    termios settings{};
    bool customSpeed = false;
    // The settings are composed in full before the device is touched, so an invalid state changes
    // nothing. A custom speed has to follow tcsetattr, which would overwrite it. A later error
    // does not undo earlier steps.
    if (const int invalid = ComposeTermios(state, settings, customSpeed); invalid != 0) {
        return invalid;
    }
    if (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        return errno;
    }
    if (customSpeed) {
        if (const int error = WriteCustomLineSpeed(descriptor, state.baudRate); error != 0) {
            return error;
        }
    }
    if (state.rtsControl == kRtsControlEnable) {
        return ChangeRts(descriptor, TIOCMBIS);
    }
    if (state.rtsControl == kRtsControlDisable) {
        return ChangeRts(descriptor, TIOCMBIC);
    }
    return 0;
}

int CPosixDevice::BytesWaiting(std::size_t& count) {
    int queued = 0;
    if (ioctl(descriptor, FIONREAD, &queued) != 0) {
        return errno;
    }
    count = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    return 0;
}

CPosixDevice::Transfer CPosixDevice::ReadQueued(std::uint8_t* destination, std::size_t limit) {
    Transfer result;
    // A read of no bytes would return 0 and be taken for end of file below.
    if (limit == 0) {
        return result;
    }
    ssize_t got = -1;
    do {
        got = read(descriptor, destination, limit);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        result.count = static_cast<std::size_t>(got);
    } else if (got == 0) {
        result.endOfFile = true;
    } else {
        result.error = errno;
    }
    return result;
}

CPosixDevice::Transfer CPosixDevice::WriteAll(const std::uint8_t* bytes, std::size_t length,
                                              std::chrono::steady_clock::time_point deadline,
                                              int cancelFd, std::size_t* inputBeforeLastWrite) {
    using Clock = std::chrono::steady_clock;
    Transfer result;
    // If 60 of 100 bytes are taken, the next write starts at offset 60 with 40 left, and count
    // tells how far it got even on failure. Deadline and cancel are looked at only when a write
    // finds no room.
    while (result.count < length) {
        // Counted anew before every write, so the value left at the end belongs to the last one; a
        // failed count becomes 0.
        if (inputBeforeLastWrite != nullptr && BytesWaiting(*inputBeforeLastWrite) != 0) {
            *inputBeforeLastWrite = 0;
        }
        const ssize_t written = write(descriptor, bytes + result.count, length - result.count);
        if (written > 0) {
            result.count += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            result.error = errno;
            return result;
        }
        // The driver's queue is full: wait for room, the deadline or the cancel descriptor.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left is rounded up: 0.4 ms gives 1 and one more wait, where rounding down would
        // give up early.
        if (left <= 0) {
            result.error = ETIMEDOUT;
            return result;
        }
        pollfd entries[2] = {{descriptor, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        const int ready = poll(entries, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            result.error = errno;
            return result;
        }
        // revents starts at 0, so a poll broken off by a signal is not mistaken for a cancel.
        if (cancelFd >= 0 && (entries[1].revents & POLLIN) != 0) {
            result.error = ECANCELED;
            return result;
        }
        // POLLOUT, POLLERR or POLLHUP: the next write either moves bytes or names the error.
    }
    return result;
}

// Unlike WriteAll this never waits: a full queue ends it with EAGAIN, and count tells how many
// bytes went in.
CPosixDevice::Transfer CPosixDevice::WriteQueued(const std::uint8_t* bytes, std::size_t length) {
    Transfer result;
    while (result.count < length) {
        const ssize_t written = write(descriptor, bytes + result.count, length - result.count);
        if (written > 0) {
            result.count += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            result.error = written < 0 ? errno : EAGAIN;
            break;
        }
    }
    return result;
}

int CPosixDevice::Purge() {
    // Drops both the received bytes not yet read and the written bytes not yet sent.
    if (tcflush(descriptor, TCIOFLUSH) != 0) {
        return errno;
    }
    return 0;
}

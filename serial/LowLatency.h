#pragma once

#include <linux/serial.h>

#include <cstdint>
#include <string_view>

// The serial driver's low-latency mode (ASYNC_LOW_LATENCY, through TIOCGSERIAL / TIOCSSERIAL).
//
// USB adapters hold received bytes in the adapter until a packet is full or their latency timer
// runs out (16 ms by default on common adapters). A block acknowledgement is far smaller than a
// packet, so every block would wait for the timer. In low-latency mode such a driver sets the
// timer to 1 ms. Drivers without the mode (pseudo-terminals: ENOTTY or EINVAL) are left as they
// are; that is not a failure.
//
// Threads: a CLowLatency belongs to the thread that owns the device it changes.

// The two driver requests, as a seam: the real one calls ioctl, tests record the calls.
class ISerialDriverRequests {
public:
    virtual ~ISerialDriverRequests() = default;
    // TIOCGSERIAL: 0, or the errno value the request left.
    virtual int GetSerial(int fd, serial_struct& info) = 0;
    // TIOCSSERIAL: 0, or the errno value the request left.
    virtual int SetSerial(int fd, const serial_struct& info) = 0;
};

// The requests through ioctl. Stateless; any thread.
ISerialDriverRequests& RealSerialDriverRequests();

enum class LowLatencyOutcome {
    NotTried,      // no device was opened yet
    Set,           // it was off and is on now; Restore turns it off again
    AlreadyOn,     // it was on before; nothing to restore
    NotSupported,  // the driver has no such mode (ENOTTY, EINVAL on TIOCGSERIAL)
    Refused,       // the driver has the mode but refused the change or the query (error tells)
};

// Words for a trace line: "set", "already on", "not supported by the driver", ...
std::string_view LowLatencyOutcomeText(LowLatencyOutcome outcome);

class CLowLatency {
public:
    explicit CLowLatency(ISerialDriverRequests& requests = RealSerialDriverRequests())
        : requests_(requests) {}

    // Turns low latency on for fd when the driver has it; changes nothing else of the driver's
    // settings. Returns the outcome; error() then holds the errno value behind Refused.
    LowLatencyOutcome Enable(int fd);
    // Puts the flag back as Enable found it, when Enable changed it; returns 0 or the errno
    // value of the failed request (a device that went away cannot be restored, and need not be).
    // Afterwards there is nothing left to restore, and Outcome() is NotTried.
    int Restore(int fd);

    LowLatencyOutcome Outcome() const { return outcome_; }
    int Error() const { return error_; }

private:
    ISerialDriverRequests& requests_;
    LowLatencyOutcome outcome_ = LowLatencyOutcome::NotTried;
    int error_ = 0;
};

// True when the driver answers TIOCGSERIAL, that is, Enable would try (read only; changes
// nothing). flags receives the driver's flags (ASYNC_LOW_LATENCY among them).
bool QuerySerialDriver(ISerialDriverRequests& requests, int fd, int& flags);

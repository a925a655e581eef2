#include "serial/LowLatency.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <iterator>

#include "serial/EnumWords.h"

namespace {

class CIoctlRequests final : public ISerialDriverRequests {
public:
    int GetSerial(int fd, serial_struct& info) override {
        return ioctl(fd, TIOCGSERIAL, &info) == 0 ? 0 : errno;
    }
    int SetSerial(int fd, const serial_struct& info) override {
        // TIOCSSERIAL takes a pointer to non-const but does not write through it.
        serial_struct copy = info;
        return ioctl(fd, TIOCSSERIAL, &copy) == 0 ? 0 : errno;
    }
};

// A driver without the serial requests at all.
bool IsNotSupported(int error) {
    return error == ENOTTY || error == EINVAL;
}

// In LowLatencyOutcome's order.
constexpr std::string_view kOutcomeTexts[] = {"not tried", "set", "already on",
                                              "not supported by the driver, left as it is",
                                              "refused by the driver"};
static_assert(std::size(kOutcomeTexts) == WordCount(LowLatencyOutcome::Refused));

}  // namespace

ISerialDriverRequests& RealSerialDriverRequests() {
    static CIoctlRequests requests;
    return requests;
}

std::string_view LowLatencyOutcomeText(LowLatencyOutcome outcome) {
    return WordFor(outcome, kOutcomeTexts, std::string_view("unknown"));
}

LowLatencyOutcome CLowLatency::Enable(int fd) {
    error_ = 0;
    serial_struct info{};
    if (const int error = requests_.GetSerial(fd, info); error != 0) {
        outcome_ =
            IsNotSupported(error) ? LowLatencyOutcome::NotSupported : LowLatencyOutcome::Refused;
        error_ = outcome_ == LowLatencyOutcome::Refused ? error : 0;
        return outcome_;
    }
    if ((info.flags & ASYNC_LOW_LATENCY) != 0) {
        outcome_ = LowLatencyOutcome::AlreadyOn;
        return outcome_;
    }
    // Everything else goes back exactly as read, so only the one flag changes.
    info.flags |= ASYNC_LOW_LATENCY;
    if (const int error = requests_.SetSerial(fd, info); error != 0) {
        outcome_ =
            IsNotSupported(error) ? LowLatencyOutcome::NotSupported : LowLatencyOutcome::Refused;
        error_ = outcome_ == LowLatencyOutcome::Refused ? error : 0;
        return outcome_;
    }
    outcome_ = LowLatencyOutcome::Set;
    return outcome_;
}

int CLowLatency::Restore(int fd) {
    const bool changed = outcome_ == LowLatencyOutcome::Set;
    outcome_ = LowLatencyOutcome::NotTried;
    error_ = 0;
    if (!changed) {
        return 0;
    }
    // Read again rather than write back the old copy: whatever else changed since (the line's
    // speed settings live there too for some drivers) stays as it is now.
    serial_struct info{};
    if (const int error = requests_.GetSerial(fd, info); error != 0) {
        return error;
    }
    info.flags &= ~ASYNC_LOW_LATENCY;
    return requests_.SetSerial(fd, info);
}

bool QuerySerialDriver(ISerialDriverRequests& requests, int fd, int& flags) {
    serial_struct info{};
    if (requests.GetSerial(fd, info) != 0) {
        return false;
    }
    flags = info.flags;
    return true;
}

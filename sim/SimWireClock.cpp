#include "sim/SimWireClock.h"

#include <algorithm>

namespace {

// A start bit, eight data bits and a stop bit.
constexpr std::int64_t kBitsPerByte = 10;

}  // namespace

CSimWireClock::CSimWireClock(std::uint32_t baud) : baud_(baud) {}

SimClock::duration CSimWireClock::WireTime(std::size_t size) const {
    if (baud_ == 0) {
        return SimClock::duration::zero();
    }
    // Whole nanoseconds per frame; an image's worth of frames stays far from overflow.
    const std::int64_t nanoseconds =
        static_cast<std::int64_t>(size) * kBitsPerByte * 1'000'000'000 / baud_;
    return std::chrono::duration_cast<SimClock::duration>(std::chrono::nanoseconds(nanoseconds));
}

SimTime CSimWireClock::Arrival(SimTime firstByte, std::size_t size) {
    if (baud_ == 0) {
        return firstByte;
    }
    receiveWireFree_ = std::max(firstByte, receiveWireFree_) + WireTime(size);
    return receiveWireFree_;
}

SimTime CSimWireClock::Departure(SimTime ready, std::size_t size) {
    if (baud_ == 0) {
        return ready;
    }
    sendWireFree_ = std::max(ready, sendWireFree_) + WireTime(size);
    return sendWireFree_;
}

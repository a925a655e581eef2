#pragma once
// The timing of a simulated serial line (--pace): at BAUD bit/s with 10 bits per byte, a byte
// takes 10/BAUD seconds on the wire. Each direction is one wire, so frames in one direction
// follow one another and never overlap.
//
// A command counts as received one wire time after its first byte was read (or after the
// previous command's wire time, when that ends later). A reply is written when its wire time,
// counted from the moment it is ready (or from the end of the previous reply), has passed.
// Every moment is computed from the previous one's deadline, never from the time a wait really
// ended, so waking late now and then does not add up over a long transfer.
//
// Without pacing (baud 0) every moment is the one given: nothing waits.
//
// One thread only; no clock of its own (the caller passes the times in), so it is exact to test.

#include <cstddef>
#include <cstdint>

#include "sim/SimFrameParser.h"

class CSimWireClock {
public:
    explicit CSimWireClock(std::uint32_t baud);

    // When a command of `size` bytes, whose first byte was read at `firstByte`, has arrived.
    SimTime Arrival(SimTime firstByte, std::size_t size);
    // When a reply of `size` bytes, ready at `ready`, has left.
    SimTime Departure(SimTime ready, std::size_t size);

    // The wire time of `size` bytes.
    SimClock::duration WireTime(std::size_t size) const;

private:
    std::uint32_t baud_;
    SimTime receiveWireFree_{};
    SimTime sendWireFree_{};
};

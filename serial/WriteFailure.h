#pragma once

#include <chrono>
#include <cstddef>

// A frame that did not go out whole. After one, the serial port sends nothing more until its
// owner clears the failure: a frame behind a cut one would reach the receiver as part of the
// cut one's garbage, and its acknowledgement could never be trusted.
struct WriteFailure {
    std::size_t written = 0;  // bytes of the frame that reached the driver
    std::size_t length = 0;   // the frame's length
    // The bound the write had: its write time-out (1000 ms + 10 ms per byte left to write).
    std::chrono::milliseconds bound{0};
    int error = 0;  // ETIMEDOUT when the bound ran out, else the errno of the failed write
};

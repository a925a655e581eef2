#pragma once
// The layout both directions of the serial line share: a command frame to the boot loader and a
// reply frame from it look alike.
//
//   0-1  "$$"
//   2    class letter
//   3    id letter
//   4    record id
//   5    N, the number of payload bytes
//   6    N payload bytes
//   6+N  checksum: XOR of bytes 2 to 5+N (class letter up to the last payload byte), from 0
//   7+N  CR
//   8+N  LF
//
// Pure constants and one pure function; safe on any thread.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kFrameStart = 0x24;  // '$', twice at the head of every frame
inline constexpr std::uint8_t kFrameCr = 0x0D;
inline constexpr std::uint8_t kFrameLf = 0x0A;

inline constexpr std::size_t kFrameClassOffset = 2;
inline constexpr std::size_t kFrameIdOffset = 3;
inline constexpr std::size_t kFrameRecordIdOffset = 4;
inline constexpr std::size_t kFrameLengthOffset = 5;
inline constexpr std::size_t kFramePayloadOffset = 6;
// Checksum, CR and LF after the payload.
inline constexpr std::size_t kFrameTrailerSize = 3;
// A frame is its payload plus this many bytes.
inline constexpr std::size_t kFrameOverhead = kFramePayloadOffset + kFrameTrailerSize;

// The length field is one byte.
inline constexpr std::size_t kFrameMaxPayload = 255;

// XOR of `count` bytes from `bytes`, starting from 0. The frame checksum is this over the frame
// from its class letter to its last payload byte.
constexpr std::uint8_t FrameChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum ^= bytes[i];
    }
    return sum;
}

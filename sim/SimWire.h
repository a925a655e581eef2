#pragma once
// The simulator's own view of the serial line's frame layout. It is written apart from the
// program's protocol code on purpose: two independent readings of the wire format cross-check
// each other in every end-to-end test.
//
//   0-1  "$$"
//   2    class letter
//   3    id letter
//   4    record id byte
//   5    N, the number of payload bytes (0 to 255)
//   6    N payload bytes
//   6+N  checksum: XOR of bytes 2 to 5+N, starting from 0
//   7+N  CR
//   8+N  LF
//
// Constants and pure functions only; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::uint8_t kSimDollar = '$';
inline constexpr std::uint8_t kSimCr = 0x0D;
inline constexpr std::uint8_t kSimLf = 0x0A;

inline constexpr std::size_t kSimHeaderSize = 6;   // "$$", class, id, record id, length
inline constexpr std::size_t kSimTrailerSize = 3;  // checksum, CR, LF
inline constexpr std::size_t kSimFrameOverhead = kSimHeaderSize + kSimTrailerSize;
inline constexpr std::size_t kSimMaxPayload = 255;

// The commands the boot loader knows and the replies it gives, by class and id letter.
inline constexpr std::uint8_t kSimClassS = 'S';
inline constexpr std::uint8_t kSimIdProbe = 'S';     // command: probe; reply: board code
inline constexpr std::uint8_t kSimIdBlock = 'X';     // command: block; reply: acknowledgement
inline constexpr std::uint8_t kSimIdVersion = 'V';   // reply: SV, the probe answered otherwise
inline constexpr std::uint8_t kSimIdComplete = 'C';  // reply: SC, a dual-mode update is done

// Every reply frame carries this record id byte. The program drops reply frames whose record id
// byte has bit 3 set, so this must keep that bit clear.
inline constexpr std::uint8_t kSimReplyRecordId = 0x00;

// A block command's payload: five header values, then the data.
inline constexpr std::size_t kSimBlockHeaderSize = 5;
inline constexpr std::size_t kSimBlockDataSize = 128;
inline constexpr std::size_t kSimBlockPayloadSize = kSimBlockHeaderSize + kSimBlockDataSize;

// The program's decoder joins reply frames of one class and id into one message: a frame with 55
// or 56 payload bytes continues the message, one with at most 54 ends it. A frame above 56 bytes
// never reaches it.
inline constexpr std::size_t kSimContinuationPayload = 55;
inline constexpr std::size_t kSimFinalPayloadMax = 54;

// XOR of the bytes, starting from 0.
std::uint8_t SimChecksum(std::span<const std::uint8_t> bytes);

// Appends one reply frame (record id byte kSimReplyRecordId). The payload must not exceed
// kSimMaxPayload bytes (std::invalid_argument).
void AppendSimReplyFrame(std::uint8_t classLetter, std::uint8_t idLetter,
                         std::span<const std::uint8_t> payload, std::vector<std::uint8_t>& out);

// A whole reply message as the program's decoder joins it again: 55-byte continuation frames
// while more than 54 bytes remain, then one final frame of 0 to 54 bytes.
std::vector<std::uint8_t> BuildSimReplyMessage(std::uint8_t classLetter, std::uint8_t idLetter,
                                               std::span<const std::uint8_t> message);

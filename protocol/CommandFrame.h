#pragma once
// The command frame encoder: turns a text command such as "SS, B49,B54," into the binary frame
// the receiver's boot loader reads (layout in protocol/Frame.h).
//
// A text command is two command letters (the frame's class and id letters, sent with their case)
// followed by typed fields. A field starts with a type letter, in either case, that follows a
// comma or a blank; the number after it may have leading white space and a sign:
//   B  one byte, the number modulo 256
//   W  two bytes, the number modulo 65536, least significant byte first
//   L  four bytes, the number modulo 2^32, least significant byte first
//   S  every remaining character of the text, unchanged; it ends the command
// Negative numbers go out in two's complement (B -1 is FF, L -2 is FE FF FF FF). A type letter
// whose number cannot be read adds nothing; a type letter that follows a number directly, with
// no comma or blank between, is skipped together with its number; every other character of the
// text is skipped.
//
// Only the first 1023 characters of a text are looked at, and characters are taken only while
// the frame holds fewer than 256 bytes, so a text without an S field never makes a payload of
// more than 253 bytes.
//
// Pure and allocation-free: safe on any thread, no state between calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t kCommandFrameCapacity = 512;

// Characters of a text command beyond this many are ignored.
inline constexpr std::size_t kCommandTextLimit = 1023;

struct CommandFrame {
    std::array<std::uint8_t, kCommandFrameCapacity> bytes{};
    std::size_t length = 0;
};

// Encodes a text command with the given record id. Returns false, leaving nothing useful in
// `frame` (its length is 0), for a text that describes no frame we may send:
//  - the text does not begin with two command letters A-Z or a-z (blanks before and between
//    them are allowed, anything else is not);
//  - an S field would take the payload past 255 bytes, which the one-byte length field cannot
//    count (and the frame past the 512-byte buffer).
bool EncodeCommandFrame(std::string_view text, std::uint8_t recordId, CommandFrame& frame);

// Builds the frame for a class letter, an id letter, a record id and payload bytes given as they
// are, with no text to parse: the block transfer sends its 133-byte payloads through this, the
// step EncodeCommandFrame ends with. Returns false (length 0) for a payload longer than the
// one-byte length field can count.
bool BuildCommandFrame(std::uint8_t classLetter, std::uint8_t idLetter, std::uint8_t recordId,
                       std::span<const std::uint8_t> payload, CommandFrame& frame);

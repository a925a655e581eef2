#include "protocol/CommandFrame.h"

#include <algorithm>
#include <cstring>

#include "protocol/Frame.h"

namespace {

// Characters are taken only while the frame holds fewer than this many bytes; the test is made
// before each character, so the widest field (four bytes) can still end at byte 259.
constexpr std::size_t kScanLimit = 256;

static_assert(kFrameOverhead + kFrameMaxPayload <= kCommandFrameCapacity,
              "a frame with the largest payload the length byte can count must fit the buffer");

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) {
    return c == ' ';
}

bool IsSeparator(char c) {
    return c == ',' || IsBlank(c);
}

// The white space a number may begin with.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes a numeric field appends, 0 for a character that is no numeric field type.
std::size_t NumericFieldWidth(char c) {
    switch (c) {
        case 'B':
        case 'b':
            return 1;
        case 'W':
        case 'w':
            return 2;
        case 'L':
        case 'l':
            return 4;
        default:
            return 0;
    }
}

bool IsStringField(char c) {
    return c == 'S' || c == 's';
}

// Reads a decimal number from `from` on: leading white space, an optional sign, at least one
// digit. A number beyond the signed 32-bit range is taken modulo 2^32 of its value (unsigned
// arithmetic wraps exactly so), as the widest field keeps only four bytes of it anyway.
bool ReadNumber(std::string_view text, std::size_t from, std::uint32_t& value) {
    std::size_t i = from;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || !IsDigit(text[i])) {
        return false;
    }
    std::uint32_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    value = negative ? 0u - magnitude : magnitude;
    return true;
}

// Fills in the record id, the length, the checksum and CR LF of a frame whose letters and payload
// are in place.
void FinishFrame(std::size_t payloadLength, std::uint8_t recordId, CommandFrame& frame) {
    auto& out = frame.bytes;
    std::size_t pos = kFramePayloadOffset + payloadLength;
    out[kFrameRecordIdOffset] = recordId;
    out[kFrameLengthOffset] = static_cast<std::uint8_t>(payloadLength % 256);
    out[pos] = FrameChecksum(&out[kFrameClassOffset], pos - kFrameClassOffset);
    out[pos + 1] = kFrameCr;
    out[pos + 2] = kFrameLf;
    frame.length = pos + kFrameTrailerSize;
}

}  // namespace

bool EncodeCommandFrame(std::string_view text, std::uint8_t recordId, CommandFrame& frame) {
    frame.length = 0;
    text = text.substr(0, std::min(text.size(), kCommandTextLimit));
    auto& out = frame.bytes;
    out[0] = kFrameStart;
    out[1] = kFrameStart;
    std::size_t pos = kFrameClassOffset;
    std::size_t i = 0;

    // The two command letters; bytes 4 and 5 are left for the record id and the length.
    while (pos < kFramePayloadOffset) {
        if (i == text.size()) {
            return false;
        }
        const char c = text[i++];
        if (IsLetter(c)) {
            out[pos++] = static_cast<std::uint8_t>(c);
            if (pos == kFrameRecordIdOffset) {
                pos = kFramePayloadOffset;
            }
        } else if (!IsBlank(c)) {
            return false;
        }
    }

    bool separator = false;
    while (i < text.size() && pos < kScanLimit) {
        const char c = text[i];
        if (IsSeparator(c)) {
            separator = true;
            ++i;
            continue;
        }
        if (separator && IsStringField(c)) {
            const std::string_view rest = text.substr(i + 1);
            if (pos - kFramePayloadOffset + rest.size() > kFrameMaxPayload) {
                return false;
            }
            std::memcpy(&out[pos], rest.data(), rest.size());
            pos += rest.size();
            break;
        }
        const std::size_t width = separator ? NumericFieldWidth(c) : 0;
        if (width == 0) {
            ++i;
            continue;
        }
        std::uint32_t value = 0;
        if (ReadNumber(text, i + 1, value)) {
            for (std::size_t b = 0; b < width; ++b) {
                out[pos++] = static_cast<std::uint8_t>(value >> (8 * b));
            }
            separator = false;
        }
        // The character right after the type letter goes with the field; the number's further
        // characters are skipped as they come, being neither separators nor field letters.
        i = std::min(i + 2, text.size());
    }

    FinishFrame(pos - kFramePayloadOffset, recordId, frame);
    return true;
}

bool BuildCommandFrame(std::uint8_t classLetter, std::uint8_t idLetter, std::uint8_t recordId,
                       std::span<const std::uint8_t> payload, CommandFrame& frame) {
    frame.length = 0;
    if (payload.size() > kFrameMaxPayload) {
        return false;
    }
    auto& out = frame.bytes;
    out[0] = kFrameStart;
    out[1] = kFrameStart;
    out[kFrameClassOffset] = classLetter;
    out[kFrameIdOffset] = idLetter;
    if (!payload.empty()) {
        std::memcpy(&out[kFramePayloadOffset], payload.data(), payload.size());
    }
    FinishFrame(payload.size(), recordId, frame);
    return true;
}

/*
 * Parses in one forward pass over the text, gathering the digits as a 64-bit magnitude and
 * clamping to 32 bits only after the sign is applied.
 */
#include "serial/DecimalText.h"

#include <limits>

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::int32_t> ReadLeadingDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsWhiteSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        anyDigit = true;
        // Past the range the value sticks at its limit; more digits cannot bring it back.
        if (magnitude <= kHighest + 1) {
            // The largest magnitude let in here is 2147483648, so the result is at most
            // 21474836489, far inside 64 bits.
            magnitude = magnitude * 10 + (text[at] - '0');
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    // The sign comes last: "-2147483648" gives exactly the lowest value, while the same digits
    // without the minus are clamped to 2147483647.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kHighest) {
        return static_cast<std::int32_t>(kHighest);
    }
    if (value < kLowest) {
        return static_cast<std::int32_t>(kLowest);
    }
    return static_cast<std::int32_t>(value);
}

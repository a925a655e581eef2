/*
 * Checks what an operator typed for a wait or a watch pattern, and words the refusal. ParseSeconds
 * works in integers throughout, so a decimal such as 0.025 becomes exactly 25 milliseconds with no
 * rounding.
 */
#include "portrun/OptionValues.h"

#include <cstdint>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
    // Whole seconds, then at most three decimals: milliseconds are the finest a wait counts.
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // This bound keeps the sum from overflowing on a long row of digits. It compares seconds
        // with a count of milliseconds, so it is a loose one; the true limit is tested at the end.
        if (whole > static_cast<std::uint64_t>(kLongestWait.count())) {
            return std::nullopt;
        }
    }
    // At least one digit must stand before the point, so ".5" is refused, as are a sign and a
    // leading space.
    if (i == 0) {
        return std::nullopt;
    }
    std::uint64_t milliseconds = whole * 1000;
    if (i < text.size()) {
        // Refuses "1." for having nothing after the point, and "0.1234" for having four decimals.
        if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 3) {
            return std::nullopt;
        }
        // The first decimal counts hundreds of milliseconds: "2.25" gives 2000, then 2 * 100 and 5
        // * 10, in all 2250.
        std::uint64_t scale = 100;
        for (++i; i < text.size(); ++i, scale /= 10) {
            if (!IsDigit(text[i])) {
                return std::nullopt;
            }
            milliseconds += static_cast<std::uint64_t>(text[i] - '0') * scale;
        }
    }
    // "0.000" fails here, and so does "86400.001", while "86400" is just accepted.
    if (milliseconds == 0 || milliseconds > static_cast<std::uint64_t>(kLongestWait.count())) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(milliseconds);
}

std::string ReadSeconds(std::string_view option, const std::string& text,
                        std::chrono::milliseconds& into) {
    const std::optional<std::chrono::milliseconds> wait = ParseSeconds(text);
    if (!wait) {
        return "option " + std::string(option) +
               " takes seconds above 0 and at most 86400, with at most three decimals (such as "
               "10, 0.5 or 0.025), not \"" +
               text + "\"";
    }
    // Reached only with a good value, so a refused text leaves the caller's earlier wait in place.
    into = *wait;
    return {};
}

std::string WatchPatternRefusal(const std::string& pattern) {
    if (!pattern.empty() && pattern.front() == '/') {
        return {};
    }
    return "--watch takes an absolute pattern, such as '/dev/serial/by-id/usb-*', not \"" +
           pattern + "\"";
}

/*
 * Formats a wall-clock moment as UTC text, taking the date and time from whole seconds and the
 * milliseconds from what remains.
 */
#include "portrun/UtcTime.h"

#include <time.h>

#include <cstdio>

std::string UtcTimestamp(WallTime when) {
    // Whole seconds downwards, so that a moment before 1970 keeps its milliseconds positive.
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
    const auto whole = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&whole, &utc);
    char text[80];
    // One millisecond before 1970 gives milliseconds -1 and seconds -1, so the fraction is -1 +
    // 1000 = 999, after 23:59:59.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(milliseconds - seconds * 1000));
    return text;
}

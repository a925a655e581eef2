#pragma once
// Moments as velnor writes them for scripts and records: UTC, RFC 3339 with milliseconds
// ("2026-12-15T14:03:07.125Z"), which sorts as text in the order things happened.

#include <chrono>
#include <string>

// A moment of the wall clock: when an event happened, as scripts read it.
using WallTime = std::chrono::system_clock::time_point;

std::string UtcTimestamp(WallTime when);
inline std::string UtcTimestamp() {
    return UtcTimestamp(std::chrono::system_clock::now());
}

#pragma once
// Texts about remote ports (rfc2217://, socket://) that the operator reads.

#include <cstdint>
#include <string>

// A speed change the server did not confirm within its bound.
std::string FormatSpeedNotConfirmed(std::uint32_t baudRate, long long boundMs);
// A speed change the server answered with another speed.
std::string FormatSpeedRefused(std::uint32_t baudRate, std::uint32_t answer);
// A raw TCP port asked for a speed it cannot set: why, and what to use instead.
std::string FormatRawSpeedFixed(const std::string& address, std::uint32_t baudRate);

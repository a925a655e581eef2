#pragma once
// Line noise before a reply (--noise): random bytes, the same run after run, that never hold a
// byte the program's decoder would take as the start of something.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// A fixed seed: a failing test with noise runs the same way again.
constexpr std::mt19937::result_type kNoiseSeed = 0x56454C4E;

// Appends `count` noise bytes to `out`.
void AppendNoise(std::mt19937& source, std::size_t count, std::vector<std::uint8_t>& out);

#include "sim/SimNoise.h"

#include <iterator>

namespace {

// Noise never holds these: the program's decoder takes "$" as a frame's start and "B" as the
// banner's, and either would cost the reply that follows.
constexpr std::uint8_t kNoiseForbidden[] = {'$', 'B'};

}  // namespace

void AppendNoise(std::mt19937& source, std::size_t count, std::vector<std::uint8_t>& out) {
    // Draw from the 254 allowed values and map past the two forbidden ones, so every allowed
    // value is equally likely.
    std::uniform_int_distribution<int> draw(0, 255 - static_cast<int>(std::size(kNoiseForbidden)));
    for (std::size_t i = 0; i < count; ++i) {
        int value = draw(source);
        for (std::uint8_t forbidden : kNoiseForbidden) {
            if (value >= forbidden) {
                ++value;
            }
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
}

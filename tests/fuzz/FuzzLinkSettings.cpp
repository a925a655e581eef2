// Arbitrary texts through the link settings parser: it must never read outside the text, and a
// text it refuses must leave the line state exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "serial/LinkSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LineState state{};
    state.BaudRate = 1;
    state.Parity = 99;
    state.ByteSize = 99;
    state.StopBits = 99;
    const int result = ParseLinkSettings(text, state);
    if (result != 0 && result != 1) {
        std::abort();
    }
    if (result == 0 && (state.BaudRate != 1 || state.Parity != 99 || state.ByteSize != 99 ||
                        state.StopBits != 99)) {
        std::abort();
    }
    if (result == 1 && (state.Parity > 4 || state.StopBits > 2)) {
        std::abort();
    }
    return 0;
}

// The reply decoder with messages that reach its 30000-byte limit: the input, repeated 29 times
// (29 repeats of 19 continuation frames of 56 bytes pass the limit).

#include <cstddef>
#include <cstdint>

#include "ReplyFuzzing.h"

namespace {
constexpr std::size_t kLongRepeats = 29;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    FeedAndCheck(data + 1, size - 1, kLongRepeats, (data[0] & 0x01) != 0);
    return 0;
}

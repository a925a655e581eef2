// Arbitrary received bytes through the reply decoder and the engine's reply table, as the
// engine feeds them: every byte in order, each complete reply handed to the table at once.
//
// The first input byte sets the completion flag (bit 0); the rest is the byte stream. The
// decoder is reset, not built anew, for each input, so the fuzzer runs millions of inputs in a
// bounded run. Messages near the 30000-byte limit have a target of their own
// (FuzzReplyDecoderLong.cpp), as such long runs would slow this one down.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ReplyFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    FeedAndCheck(data + 1, size - 1, 1, (data[0] & 0x01) != 0);
    return 0;
}

// Arbitrary text commands and record ids through the encoder. The first input byte is the record
// id, the rest the text. Every frame the encoder accepts must be one the boot loader can read;
// every text it refuses must be one that describes no frame we may send.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/CommandFrame.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The two command letters the text begins with (blanks before and between them allowed), and
// where the fields begin; false when the text begins otherwise.
bool LeadingLetters(std::string_view text, char& classLetter, char& idLetter,
                    std::size_t& fieldsAt) {
    char found[2] = {};
    int count = 0;
    std::size_t i = 0;
    for (; i < text.size() && i < kCommandTextLimit && count < 2; ++i) {
        if (IsLetter(text[i])) {
            found[count++] = text[i];
        } else if (text[i] != ' ') {
            return false;
        }
    }
    classLetter = found[0];
    idLetter = found[1];
    fieldsAt = i;
    return count == 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t recordId = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    CommandFrame frame;
    const bool encoded = EncodeCommandFrame(text, recordId, frame);
    char classLetter = 0;
    char idLetter = 0;
    std::size_t fieldsAt = 0;
    const bool hasLetters = LeadingLetters(text, classLetter, idLetter, fieldsAt);
    const std::string_view fields = text.substr(0, kCommandTextLimit).substr(fieldsAt);
    const bool mayHaveStringField = fields.find_first_of("Ss") != std::string_view::npos;
    if (!encoded) {
        Check(frame.length == 0);
        // Refused with both letters present: only an S field can make a payload too long.
        Check(!hasLetters || mayHaveStringField);
        return 0;
    }

    Check(hasLetters);
    const auto& b = frame.bytes;
    const std::size_t n = frame.length;
    Check(n >= 9 && n <= kCommandFrameCapacity);
    const std::size_t payloadLength = n - 9;
    Check(payloadLength <= (mayHaveStringField ? 255u : 253u));
    Check(b[0] == 0x24 && b[1] == 0x24);
    Check(b[2] == static_cast<std::uint8_t>(classLetter));
    Check(b[3] == static_cast<std::uint8_t>(idLetter));
    Check(b[4] == recordId);
    Check(b[5] == payloadLength % 256);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < n - 3; ++i) {
        sum ^= b[i];
    }
    Check(b[n - 3] == sum);
    Check(b[n - 2] == 0x0D && b[n - 1] == 0x0A);

    CommandFrame again;
    Check(EncodeCommandFrame(text, recordId, again) && again.length == n);
    for (std::size_t i = 0; i < n; ++i) {
        Check(again.bytes[i] == b[i]);
    }
    return 0;
}

#pragma once
// Builders of reply frames for the decoder tests, written from the frame layout on their own.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A well-formed reply frame: "$$", the two letters, record id, length, payload, XOR checksum of
// the letters to the last payload byte, CR LF.
inline Bytes ReplyFrame(std::string_view letters, std::uint8_t recordId, const Bytes& payload) {
    Bytes frame;
    frame.reserve(payload.size() + 9);
    for (std::uint8_t byte :
         {std::uint8_t{0x24}, std::uint8_t{0x24}, static_cast<std::uint8_t>(letters[0]),
          static_cast<std::uint8_t>(letters[1]), recordId,
          static_cast<std::uint8_t>(payload.size())}) {
        frame.push_back(byte);
    }
    for (std::uint8_t byte : payload) {
        frame.push_back(byte);
    }
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) {
        sum ^= frame[i];
    }
    for (std::uint8_t byte : {sum, std::uint8_t{0x0D}, std::uint8_t{0x0A}}) {
        frame.push_back(byte);
    }
    return frame;
}

// `count` bytes counting up from `first`, so that a joined message shows its order.
inline Bytes Counting(int first, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    }
    return bytes;
}

inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

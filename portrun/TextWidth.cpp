#include "portrun/TextWidth.h"

namespace {

constexpr char kEllipsis[] = "\u2026";

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The byte where the character after the first `columns` characters starts.
std::size_t ByteOfColumn(std::string_view text, std::size_t columns) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (StartsCharacter(text[i]) && seen++ == columns) {
            return i;
        }
    }
    return i;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        width += StartsCharacter(c) ? 1 : 0;
    }
    return width;
}

std::string CutToWidth(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, ByteOfColumn(text, width)));
}

std::string ShortenedInMiddle(std::string_view text, std::size_t width) {
    const std::size_t have = DisplayWidth(text);
    if (have <= width) {
        return std::string(text);
    }
    if (width < 3) {
        return CutToWidth(text, width);
    }
    // The end holds the device's own name (the serial number of a by-id link, the TCP port of an
    // address): it gets the larger half.
    const std::size_t head = (width - 1) / 2;
    const std::size_t tail = width - 1 - head;
    return CutToWidth(text, head) + kEllipsis +
           std::string(text.substr(ByteOfColumn(text, have - tail)));
}

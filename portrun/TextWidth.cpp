#include "portrun/TextWidth.h"

#include <locale.h>
#include <wchar.h>

#include <utility>
#include <vector>

namespace {

constexpr char kEllipsis[] = "\u2026";

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The code point of the well-formed UTF-8 sequence of `length` bytes at the start of `text`.
char32_t CodePoint(std::string_view text, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (length == 1) {
        return lead;
    }
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
    }
    return code;
}

// The bytes of the character at the start of `text`.
std::size_t CharacterLength(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && !StartsCharacter(text[length])) {
        ++length;
    }
    return length;
}

// The columns a terminal gives one character: two for the wide ones of East Asian scripts (and
// most emoji), none for the marks that combine with the character before. The table is the C
// library's for UTF-8, whatever locale the program runs in; a character it does not know takes
// one column.
std::size_t ColumnsOf(char32_t code) {
    if (code < 0x80) {
        return 1;
    }
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) {
        return 1;
    }
    const locale_t before = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// The characters of `text` one by one, each with its bytes and its columns.
template <typename Visit>
void EachCharacter(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = CharacterLength(text.substr(i));
        if (!visit(i, length, ColumnsOf(CodePoint(text.substr(i), length)))) {
            return;
        }
        i += length;
    }
}

// The byte where the characters that fit in `columns` end; marks that combine with the last of
// them stay with it.
std::size_t ByteOfColumn(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t end = 0;
    EachCharacter(text, [&](std::size_t at, std::size_t length, std::size_t width) {
        if (used + width > columns) {
            return false;
        }
        used += width;
        end = at + length;
        return true;
    });
    return end;
}

// The byte where the longest end of `text` that is at most `columns` wide begins; it begins
// with a character of its own, never with a mark that belongs to the one before it.
std::size_t ByteOfTail(std::string_view text, std::size_t columns) {
    std::vector<std::pair<std::size_t, std::size_t>> characters;  // each one's byte and columns
    EachCharacter(text, [&](std::size_t at, std::size_t, std::size_t width) {
        characters.emplace_back(at, width);
        return true;
    });
    std::size_t start = text.size();
    std::size_t used = 0;
    std::size_t widthFromHere = 0;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        widthFromHere += it->second;
        if (used + widthFromHere > columns) {
            break;
        }
        if (it->second > 0) {
            used += widthFromHere;
            widthFromHere = 0;
            start = it->first;
        }
    }
    return start;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    EachCharacter(text, [&](std::size_t, std::size_t, std::size_t columns) {
        width += columns;
        return true;
    });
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
    // address): it gets the larger half, and whatever column a wide character leaves over.
    const std::string head = CutToWidth(text, (width - 1) / 2);
    return head + kEllipsis +
           std::string(text.substr(ByteOfTail(text, width - 1 - DisplayWidth(head))));
}

/*
 * PrintableText eats the text from the front, and each round takes at least one byte, so it ends
 * on any input. When PrintableSequence rejects a start, only that one byte is escaped and the scan
 * resumes at the next, so a damaged sequence cannot swallow good text behind it.
 */
#include "serial/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

// The length of the well-formed UTF-8 sequence of a code point above U+009F at the start of
// `text`; 0 when there is none (overlong forms, surrogates and numbers above U+10FFFF included).
std::size_t PrintableSequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off at the end of the text is never read past it.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // Indexed by length: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach,
    // and is rejected as overlong.
    constexpr std::uint32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed =
        code >= kLeastOfLength[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    // C2 9B decodes to U+009B, so it gives 0 and both bytes end up escaped.
    return wellFormed && code >= 0xA0 ? length : 0;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte >= 0x20 && byte < 0x7F) {
            out.push_back(text[0]);
            text.remove_prefix(1);
        } else if (const std::size_t length = byte >= 0x80 ? PrintableSequence(text) : 0;
                   length != 0) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            AppendEscaped(out, byte);
            text.remove_prefix(1);
        }
    }
    return out;
}

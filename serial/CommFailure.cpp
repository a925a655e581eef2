#include "serial/CommFailure.h"

#include <cstdio>

#include "serial/SerialTexts.h"

namespace {

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Cuts text to at most limit bytes; when the cut falls inside a UTF-8 sequence the whole
// sequence goes, so the text never ends in half a character.
void CutAtCharacterBoundary(std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return;
    }
    std::size_t end = limit;
    while (end > 0 && IsUtf8Continuation(text[end])) {
        --end;
    }
    text.resize(end);
}

}  // namespace

std::string ComposeCommFailureText(std::string_view callName, std::string_view systemText,
                                   std::int32_t portNumber) {
    // The pieces are handed over as NUL-terminated copies: a string_view need not end in NUL.
    const std::string call(callName);
    const std::string system(systemText);
    const int needed = std::snprintf(nullptr, 0, kCommFailureFormat, call.c_str(), system.c_str(),
                                     static_cast<int>(portNumber));
    if (needed < 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), kCommFailureFormat, call.c_str(), system.c_str(),
                  static_cast<int>(portNumber));
    text.resize(static_cast<std::size_t>(needed));
    CutAtCharacterBoundary(text, kCommFailureTextLimit);
    return text;
}

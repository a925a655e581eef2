/*
 * Checks a tag's key and answers with a sentence saying what is wrong with it, or with an empty
 * string when the key can be used.
 */
#include "station/StationOptions.h"

namespace {

// The error text spells this number out, so the two change together.
constexpr std::size_t kLongestTagKey = 32;

// Compared by range and not with isalpha, so the locale has no say and the bytes of a UTF-8 letter
// are refused.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsWordCharacter(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string StationTagKeyError(const std::string& key) {
    if (key.empty()) {
        return "a tag needs a key before '=', such as lot=L-42";
    }
    if (key.size() > kLongestTagKey) {
        return "the tag key \"" + key + "\" is longer than 32 characters";
    }
    if (!IsLetter(key.front())) {
        return "the tag key \"" + key + "\" must start with a letter";
    }
    for (const char c : key) {
        if (!IsWordCharacter(c)) {
            return "the tag key \"" + key +
                   "\" may hold only letters, digits, '_' and '-' (such as lot or operator)";
        }
    }
    return {};
}

/*
 * Runs the patterns through std::regex, compiling them anew on each call; a malformed pattern
 * throws std::regex_error out of the check.
 */
#include "TextPatterns.h"

#include <regex>

bool MatchesWhole(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

bool PatternFound(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

std::optional<std::string> FirstCapture(const std::string& text, const std::string& pattern) {
    std::smatch found;
    // Element 0 is the whole match, so a pattern without a group has size 1 and gives nothing.
    if (!std::regex_search(text, found, std::regex(pattern)) || found.size() < 2) {
        return std::nullopt;
    }
    return found[1].str();
}

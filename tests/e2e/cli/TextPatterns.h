#pragma once
// Regular expressions (ECMAScript) for the end-to-end tests' checks of what velnor printed.
// They are compiled in TextPatterns.cpp alone: <regex> costs seconds of compile time in every
// file that instantiates it, and a dozen test files check patterns.

#include <optional>
#include <string>

// The whole of `text` matches `pattern`.
bool MatchesWhole(const std::string& text, const std::string& pattern);

// `pattern` matches somewhere in `text`.
bool PatternFound(const std::string& text, const std::string& pattern);

// The first capture group of the first match of `pattern` in `text`; nothing without a match.
std::optional<std::string> FirstCapture(const std::string& text, const std::string& pattern);

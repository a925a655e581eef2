#pragma once
// The words of a command written as one text (`--on-result CMD`, a setting), split as a user
// expects without a shell in between: nothing is expanded, substituted or run by it.
//
//   - words are separated by spaces and tabs;
//   - '...' keeps everything inside as it is;
//   - "..." keeps everything inside, except that \" and \\ stand for " and \;
//   - outside quotes, a backslash keeps the next character as it is ("a\ b" is one word).
//
// Pure; any thread.

#include <string>
#include <vector>

struct CommandWords {
    std::vector<std::string> words;  // the program first
    std::string error;               // non-empty: the text cannot be split
};

CommandWords SplitCommandWords(const std::string& text);

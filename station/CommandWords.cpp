/*
 * Walks the text once, one character at a time, keeping the quote it is inside and whether a word
 * has begun. The quoted states are handled first, so blanks and backslashes reach the later
 * branches only outside quotes. A finished word is moved into the result.
 */
#include "station/CommandWords.h"

CommandWords SplitCommandWords(const std::string& text) {
    CommandWords result;
    std::string word;
    bool inWord = false;
    enum class Quote { None, Single, Double } quote = Quote::None;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == Quote::Single) {
            if (c == '\'') {
                quote = Quote::None;
            } else {
                word += c;
            }
            continue;
        }
        if (quote == Quote::Double) {
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < text.size() &&
                       (text[i + 1] == '"' || text[i + 1] == '\\')) {
                word += text[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) {
                result.words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the character is looked at, so '' alone gives one empty word, and a'b c'd
        // stays a single word, "ab cd".
        inWord = true;
        if (c == '\'') {
            quote = Quote::Single;
        } else if (c == '"') {
            quote = Quote::Double;
        } else if (c == '\\') {
            if (i + 1 == text.size()) {
                // The words split so far stay in the result, so error must be looked at before
                // words.
                result.error = "the command ends with a lone backslash";
                return result;
            }
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (quote != Quote::None) {
        result.error = std::string("the command has a ") + (quote == Quote::Single ? "'" : "\"") +
                       " that is never closed";
        return result;
    }
    if (inWord) {
        result.words.push_back(std::move(word));
    }
    if (result.words.empty()) {
        result.error = "the command is empty";
    }
    return result;
}

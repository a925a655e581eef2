/*
 * Finds the entries of a settings text that look like the TrustedKey setting and words a problem
 * for those that would not do what they seem to. A scan collects the look-alike lines with their
 * group, name and value; a second pass reports the misplaced ones and remembers the last exact
 * one. That last entry is then held against whether the settings reader took a key at all. The
 * text and the reader's result both come from the caller, and no file is opened here.
 */
#include "settings/TrustedKeyEntries.h"

#include <algorithm>
#include <cctype>

#include "settings/SettingsNames.h"

namespace {

// The top level of the file, as the reader names it in the file.
constexpr std::string_view kTopLevelSection = "General";

struct KeyLine {
    int number = 0;
    std::string group;  // "" for the top level; "a/b" for nested groups
    std::string name;   // as written
    std::string value;  // blanks trimmed, one pair of quotes taken off
};

// Narrows the view without copying, so the result lives only as long as the text passed in.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "TrustedKey", "trusted_key", "Trusted Key" all look like the setting.
bool LooksLikeTrustedKey(std::string_view name) {
    std::string folded;
    for (const char c : name) {
        if (c != ' ' && c != '-' && c != '_') {
            // The unsigned cast is needed because tolower is undefined for negative values, which
            // the bytes of non-ASCII text can be.
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return folded == "trustedkey";
}

// Every line that names an entry like TrustedKey, in file order.
std::vector<KeyLine> KeyLines(std::string_view text) {
    std::vector<KeyLine> lines;
    std::string section;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // Without a newline the rest becomes empty and the loop ends after this last line; substr
        // above takes npos as up to the end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // For "[Firmware]" the bracket closes at 9, so 9 - 1 = 8 characters are taken from
            // index 1. Without a closing bracket the rest of the line is the name.
            section = std::string(
                line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            if (section == kTopLevelSection) {
                section.clear();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string path(Trimmed(line.substr(0, equals)));
        // Under the top level, Firmware\TrustedKey becomes Firmware/TrustedKey and splits at the
        // last slash into the group Firmware and the name TrustedKey. Under [a] the same line
        // lands in a/Firmware, which is not the setting's group.
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::size_t slash = path.rfind('/');
        KeyLine key;
        key.number = number;
        key.name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!LooksLikeTrustedKey(key.name)) {
            continue;
        }
        const std::string inner =
            slash == std::string::npos ? std::string() : path.substr(0, slash);
        key.group = section.empty() ? inner : inner.empty() ? section : section + "/" + inner;
        std::string_view value = Trimmed(line.substr(equals + 1));
        // As the reader takes it: a ';' outside quotes starts a comment.
        if (!value.empty() && value.front() != '"') {
            value = Trimmed(value.substr(0, value.find(';')));
        }
        // Quotes come off only as a pair, and the size test keeps a single quote from counting as
        // both ends. Blanks inside the quotes stay.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        key.value = std::string(value);
        lines.push_back(std::move(key));
    }
    return lines;
}

std::string Where(const KeyLine& key) {
    return "line " + std::to_string(key.number) + ": ";
}

}  // namespace

std::vector<std::string> TrustedKeyProblems(std::string_view fileText,
                                            const std::optional<std::string>& taken) {
    std::vector<std::string> problems;
    const std::vector<KeyLine> lines = KeyLines(fileText);
    const KeyLine* last = nullptr;
    bool differing = false;
    for (const KeyLine& key : lines) {
        // Both comparisons heed case. An entry that fails either is reported and leaves `last`
        // alone, so a look-alike takes no part in the checks on the real setting.
        if (key.group != kFirmwareGroup || key.name != kTrustedKeyEntry) {
            problems.push_back(Where(key) + "[" + (key.group.empty() ? "General" : key.group) +
                               "] " + key.name + "=" + key.value +
                               " is not read: the setting is TrustedKey in the group [Firmware], "
                               "written in that case; correct the line or remove it");
            continue;
        }
        // Comparing neighbours is enough, since equal neighbours throughout mean equal values
        // throughout; once true it stays true, so A, B, A is still found.
        differing = differing || (last != nullptr && last->value != key.value);
        last = &key;
    }
    // Leaving the setting out is legitimate, so only the look-alikes are returned.
    if (last == nullptr) {
        return problems;
    }
    if (differing) {
        problems.push_back(Where(*last) +
                           "TrustedKey is given more than once with different values; give it "
                           "once");
    }
    // Independent of the check above: a key followed by an empty TrustedKey= yields both problems.
    // Emptiness is tested before `taken`, or an empty entry would be blamed on a damaged line.
    if (last->value.empty()) {
        problems.push_back(Where(*last) +
                           "TrustedKey is empty, which does not turn the signature check off; "
                           "write the key file's full path, or remove the line to take firmware "
                           "folders unsigned");
    } else if (!taken || taken->empty()) {
        problems.push_back(Where(*last) + "TrustedKey=" + last->value +
                           " is not read: a damaged line before it (an unclosed quote, a line "
                           "ending in a backslash) hides it; mend the file");
    }
    return problems;
}

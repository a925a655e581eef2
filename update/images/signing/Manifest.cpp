/*
 * Turns the text of a checksum list into entries of name and digest, or into one fault that names
 * what is wrong. ParseManifest cuts the text at line feeds and hands each line to ParseLine, which
 * checks its form and fills the entry. The first fault ends the work, so the result has either
 * entries or a fault.
 */
#include "update/images/signing/Manifest.h"

#include <set>

namespace {

constexpr std::size_t kHexDigits = 64;

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// What is wrong with the line, or empty when `entry` has it.
std::string ParseLine(std::string_view line, ManifestEntry& entry) {
    // The shortest line has 67 characters: 64 digits, two separators and a name of one character.
    // The size is tested first so that the indexes after it stay inside the line; an empty line
    // fails here too.
    if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*')) {
        return "is not \"<64 hex digits>  <file name>\" as sha256sum writes it";
    }
    for (std::size_t i = 0; i < kHexDigits; i += 2) {
        const int high = HexValue(line[i]);
        const int low = HexValue(line[i + 1]);
        if (high < 0 || low < 0) {
            return "the digest is not 64 hex digits";
        }
        // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167.
        entry.sha256[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    entry.name = std::string(line.substr(kHexDigits + 2));
    if (entry.name.find('/') != std::string::npos || entry.name == "." || entry.name == "..") {
        return "names " + entry.name +
               ", not a file of the folder; run sha256sum inside the folder on its files";
    }
    // Lines are cut at line feeds only, so a list with "\r\n" endings still has the "\r" at the
    // end of the name and is refused here.
    if (entry.name.find_first_of("\\\r") != std::string::npos) {
        return "names a file with a backslash or a line break in its name; rename the file";
    }
    if (entry.name == kManifestFileName || entry.name == kManifestSignatureFileName) {
        return "lists " + entry.name + ", which cannot be part of the manifest it belongs to";
    }
    return {};
}

}  // namespace

Manifest ParseManifest(std::string_view text) {
    // A manifest with a fault keeps no entry: nothing of it may be used.
    const auto refused = [](std::string fault) { return Manifest{{}, std::move(fault)}; };
    Manifest manifest;
    std::set<std::string> names;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A final line feed leaves the text empty and adds no line, while a blank line in between
        // is still parsed.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::string where = "line " + std::to_string(number) + ": ";
        // sha256sum starts a line with a backslash when it had to escape the name.
        if (!line.empty() && line.front() == '\\') {
            return refused(where +
                           "names a file with a backslash or a line break in its name; rename "
                           "the file");
        }
        ManifestEntry entry;
        if (std::string fault = ParseLine(line, entry); !fault.empty()) {
            return refused(where + fault);
        }
        if (!names.insert(entry.name).second) {
            return refused(where + entry.name + " is listed twice");
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest.entries.empty() ? refused("lists no file") : manifest;
}

/*
 * Turns a boot loader's reply into a catalogue row through two constant tables and small text
 * helpers. The reply's first word is cut out, old spellings are rewritten, and the result is
 * looked up. The rewriting has to come before the lookup, because the catalogue lists only the
 * rewritten forms of those codes. Nothing here keeps state between calls.
 */
#include "update/engine/BoardCatalogue.h"

#include <cstdint>

namespace {

// In every row the third character "S" becomes "5"; nothing else is rewritten ("62S3" stays).
constexpr std::array<BoardCodeNormalisation, 7> kNormalisations{{
    {"19S5", "1955"},
    {"19S8", "1958"},
    {"19S4", "1954"},
    {"17S5", "1755"},
    {"17S8", "1758"},
    {"18S5", "1855"},
    {"18S8", "1858"},
}};

using enum SpeedRule;

// An IfNormalised row depends on how the code was spelled: "19S5" becomes "1955" and row 20 then
// asks for the speed change, while a board that reports "1955" itself finds the same row and keeps
// its speed.
constexpr std::array<CatalogueEntry, 26> kCatalogue{{
    {1, {"RQ7B"}, 'A', "TM3", Keep},
    {2, {"TM3A"}, 'B', "TM3", Keep},
    {3, {"TM3B", "1202"}, 'C', "TM3", Keep},
    {4, {"TM3C", "6203", "6202"}, 'D', "TM3", Keep},
    {5, {"TM5A", "1601"}, 'E', "TM3", Keep},
    {6, {"LW4A"}, 'F', "TM3", Keep},
    {7, {"TM3R", "1207"}, 'E', "TM3", Keep},
    {8, {"PV8A"}, 'G', "PV8", Keep},
    {9, {"PV8B"}, 'H', "PV8", Keep},
    {10, {"WZ6D"}, 'I', "WZ6", Keep},
    {11, {"WZ6"}, 'H', "WZ6", Keep},
    {12, {"PV8C", "1903"}, 'H', "PV8", Keep},
    {13, {"PV9"}, 'H', "PV9", Keep},
    {14, {"PV8G", "1906"}, 'H', "PV8", Keep},
    {15, {"PV8D", "1904", "1934", "1908"}, 'I', "PV8", Keep},
    {16, {"PV9F", "1915"}, 'J', "PV9/PV6/GH2", Keep},
    {17, {"PV9D", "1914", "1918"}, 'I', "PV9/PV6/GH2", Keep},
    {18, {"1755", "1758"}, 'J', "e44", IfNormalised},
    {19, {"1855", "1858"}, 'J', "PV9N/PV80N/JU1N/DA30Tn", IfNormalised},
    {20, {"1955", "1958"}, 'J', "PV9m/PV8m/PV80m", IfNormalised},
    {21, {"1954"}, 'K', "PV8Dm", IfNormalised},
    {22, {"62S3"}, 'L', "TM3Cm", Always},
    {23, {"Lumo"}, 'M', "Lumo", Keep},
    {24, {"PV8F", "1905"}, 'J', "PV8", Keep},
    {25, {"RQ"}, 'N', nullptr, Keep},
    {26, {"PV8R", "1907", "1300"}, kDualModeImage, "PV8R", Always},
}};

// Board codes cross the line as 8-bit characters; only ASCII letters fold.
char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Equal length keeps b[i] in range below and stops "RQ" from matching "RQ7B".
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

// NUL is not white space here, so a reply that starts with one yields an empty first word.
bool IsWhiteSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Without a match the code stays as reported, letter case included. Identify passes the result on
// to the IfNormalised rule.
bool NormaliseBoardCode(std::string& code) {
    for (const BoardCodeNormalisation& row : kNormalisations) {
        if (EqualIgnoringCase(code, row.reported)) {
            code = row.replacement;
            return true;
        }
    }
    return false;
}

const CatalogueEntry* FindCatalogueEntry(std::string_view boardCode) {
    for (const CatalogueEntry& entry : kCatalogue) {
        for (const char* code : entry.codes) {
            // Unused places must be skipped before the comparison, since a string_view cannot be
            // built from a null pointer.
            if (code != nullptr && EqualIgnoringCase(boardCode, code)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

std::string FirstWord(const std::uint8_t* message, std::size_t length) {
    std::size_t begin = 0;
    while (begin < length && IsWhiteSpace(message[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    // The reply is read as a C string: a NUL byte ends it.
    while (end < length && message[end] != 0 && !IsWhiteSpace(message[end]) &&
           end - begin < kMaxBoardCodeLength) {
        ++end;
    }
    return std::string(reinterpret_cast<const char*>(message) + begin, end - begin);
}

std::string AfterFirstWord(const std::uint8_t* message, std::size_t length) {
    std::size_t begin = 0;
    while (begin < length && IsWhiteSpace(message[begin])) {
        ++begin;
    }
    // This advances by the cut length, so a 40-character first word leaves its last 9 characters
    // at the start of the rest.
    begin += FirstWord(message, length).size();
    while (begin < length && IsWhiteSpace(message[begin])) {
        ++begin;
    }
    return std::string(reinterpret_cast<const char*>(message) + begin, length - begin);
}

bool BoardCodeAmong(std::string_view boardCode, std::span<const std::string> codes) {
    for (const std::string& code : codes) {
        if (EqualIgnoringCase(boardCode, code)) {
            return true;
        }
    }
    return false;
}

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const BoardCodeNormalisation> BoardCodeNormalisations() {
    return kNormalisations;
}

std::span<const CatalogueEntry> CatalogueEntries() {
    return kCatalogue;
}

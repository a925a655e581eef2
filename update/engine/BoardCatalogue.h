#pragma once
// Which firmware a receiver gets: the boot loader reports a board code, a few old spellings are
// normalised, and the catalogue (tried in order, first match wins, case ignored, whole codes
// only) names the image, the model label shown to the operator and whether the line must first
// be switched to 115200 baud. Adding a board is adding a row here (see docs/firmware.md).

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

enum class SpeedRule { Keep, Always, IfNormalised };

struct CatalogueEntry {
    int number;                        // 1-based position, as field engineers quote it
    std::array<const char*, 4> codes;  // unused places are nullptr
    char image;                        // 'A'..'N', or kDualModeImage
    const char* label;                 // nullptr: keep the label of the previous transfer
    SpeedRule speedRule;
};

inline constexpr char kDualModeImage = '*';  // "PXA271" then "FPGA" from the resource module

// The longest board code kept; a longer first word is cut to this many characters.
inline constexpr std::size_t kMaxBoardCodeLength = 31;

// Rewrites one of the seven S-forms ("19S5" -> "1955", ...) in place; true when it did.
bool NormaliseBoardCode(std::string& code);

// The first entry with a matching code, or nullptr.
const CatalogueEntry* FindCatalogueEntry(std::string_view boardCode);

// The first word of a reply message (leading white space skipped), cut to kMaxBoardCodeLength.
std::string FirstWord(const std::uint8_t* message, std::size_t length);

// What follows the first word of a reply message (the white space after it skipped), up to the
// end of the message: the rest of what the receiver reported with its board code.
std::string AfterFirstWord(const std::uint8_t* message, std::size_t length);

// `boardCode` (normalised) is one of `codes` (normalised), compared as the catalogue compares.
bool BoardCodeAmong(std::string_view boardCode, std::span<const std::string> codes);

// A reported spelling and the code it becomes.
struct BoardCodeNormalisation {
    const char* reported;
    const char* replacement;
};

// The tables themselves, in the order they are tried, for front ends that list the catalogue.
std::span<const BoardCodeNormalisation> BoardCodeNormalisations();
std::span<const CatalogueEntry> CatalogueEntries();

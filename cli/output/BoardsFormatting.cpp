/*
 * Prints the board catalogue either as JSON, one object per line and entry, or as a table followed
 * by notes and image hashes. Both forms walk CatalogueEntries() in its own order and use
 * SpellingsOf to add the misread spellings that lead to each code. The hashes come from the image
 * source the caller passes in. JSON carries them inside each entry, while the table lists them
 * once per image below.
 */
#include "cli/output/BoardsFormatting.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cli/output/Formatting.h"
#include "cli/output/TextTable.h"
#include "portrun/ImageHashes.h"
#include "portrun/JsonWriter.h"
#include "serial/EnumWords.h"
#include "update/engine/BoardCatalogue.h"
#include "update/images/ImageDigest.h"

namespace {

// In SpeedRule's order: the speed as the table shows it, and as the JSON lines name it.
constexpr const char* kSpeedRuleNames[] = {"9600", "115200", "115200 if normalised"};
constexpr const char* kSpeedRuleCodes[] = {"keep", "always", "if-normalised"};
// Both checks name IfNormalised as the last rule. A rule added after it must be named here as
// well, or the checks still pass while the arrays are one word short.
static_assert(std::size(kSpeedRuleNames) == WordCount(SpeedRule::IfNormalised));
static_assert(std::size(kSpeedRuleCodes) == WordCount(SpeedRule::IfNormalised));

const char* SpeedRuleName(SpeedRule rule) {
    return WordFor(rule, kSpeedRuleNames);
}

const char* SpeedRuleCode(SpeedRule rule) {
    return WordFor(rule, kSpeedRuleCodes);
}

std::string ImageOf(const CatalogueEntry& entry) {
    // An image is a single character, so 'H' becomes the text "H"; the dual-mode marker is swapped
    // for a word.
    return entry.image == kDualModeImage ? std::string("dual") : std::string(1, entry.image);
}

// The normalised spellings that become `code`.
std::vector<std::string> SpellingsOf(const char* code) {
    std::vector<std::string> spellings;
    for (const BoardCodeNormalisation& row : BoardCodeNormalisations()) {
        // Making a string of one side compares characters; two plain char pointers would be
        // compared by address. With 19S5 read as 1955, the code "1955" collects "19S5".
        if (std::string(row.replacement) == code) {
            spellings.emplace_back(row.reported);
        }
    }
    return spellings;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        // Whether a separator is due is judged by the text so far, so an empty first part would
        // get none after it. Quoted JSON parts are not affected, as they hold at least their
        // quotes.
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

std::string JsonArray(const std::vector<std::string>& parts) {
    std::vector<std::string> quoted;
    for (const std::string& part : parts) {
        quoted.push_back(JsonString(part));
    }
    return "[" + Join(quoted, ",") + "]";
}

void PrintJson(std::ostream& out, const CImageSource& images) {
    for (const CatalogueEntry& entry : CatalogueEntries()) {
        std::vector<std::string> codes;
        std::vector<std::string> normalised;
        for (const char* code : entry.codes) {
            // Unused places in an entry's codes are null and must be skipped before a string is
            // made from them.
            if (code != nullptr) {
                codes.emplace_back(code);
                // The loop keeps the returned vector alive until it ends, so its strings can be
                // moved out.
                for (std::string& spelling : SpellingsOf(code)) {
                    normalised.push_back(std::move(spelling));
                }
            }
        }
        CJsonObject object;
        object.Add("schema", kJsonSchemaVersion)
            .Add("entry", entry.number)
            .AddRaw("codes", JsonArray(codes))
            .AddRaw("normalised_from", JsonArray(normalised))
            .Add("image", ImageOf(entry))
            .Add("speed_rule", SpeedRuleCode(entry.speedRule))
            .AddRaw("sha256", ImageSha256Json(ImageDigests(images, entry.image)));
        if (entry.label != nullptr) {
            object.Add("label", entry.label);
        } else {
            // The key is written as null, so each line has the same keys. The table says in words
            // that the label is the previous update's.
            object.AddNull("label");
        }
        out << object.Text() << '\n';
    }
}

void PrintTable(std::ostream& out, const CImageSource& images) {
    // The heading is an ordinary first row, so every row below must list its cells in this order.
    std::vector<TableRow> rows{{"#", "CODES", "IMAGE", "SPEED", "LABEL"}};
    for (const CatalogueEntry& entry : CatalogueEntries()) {
        std::vector<std::string> codes;
        for (const char* code : entry.codes) {
            if (code != nullptr) {
                const std::vector<std::string> spellings = SpellingsOf(code);
                // A code with misread spellings shows them beside it, as in "1955 (from 19S5)".
                codes.push_back(spellings.empty()
                                    ? std::string(code)
                                    : std::string(code) + " (from " + Join(spellings, ", ") + ")");
            }
        }
        rows.push_back({std::to_string(entry.number), Join(codes, ", "), ImageOf(entry),
                        SpeedRuleName(entry.speedRule),
                        entry.label != nullptr ? entry.label : "(label of the previous update)"});
    }
    out << FormatTable(rows);
    out << "\nCodes are matched whole, case ignored, first entry first. Image \"dual\" sends "
           "PXA271 then FPGA.\nA normalised code (19S5 is read as 1955) switches to 115200 baud "
           "where the entry says so.\n";
    out << "\nSHA-256 of the image bytes each update sends:\n";
    // Covers the fourteen single images, A to N, whether or not a catalogue entry uses them. An
    // image letter past N needs this bound raised; the dual-mode image follows on its own.
    for (char image = 'A'; image <= 'N'; ++image) {
        for (const std::string& line : ImageSha256Lines(ImageDigests(images, image))) {
            out << "  " << line << '\n';
        }
    }
    for (const std::string& line : ImageSha256Lines(ImageDigests(images, kDualModeImage))) {
        out << "  " << line << '\n';
    }
}

}  // namespace

void PrintBoards(std::ostream& out, bool json, const CImageSource& images) {
    if (json) {
        PrintJson(out, images);
    } else {
        PrintTable(out, images);
    }
    // Flushing here means a failed write already shows in the stream's state when the caller looks
    // at it.
    out.flush();
}

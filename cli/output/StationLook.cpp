/*
 * Stamps lines with the local time, words a receiver's end as PASS or FAIL and decides whether
 * colour is wanted.
 */
#include "cli/output/StationLook.h"

#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

constexpr char kGreen[] = "\x1b[1;32m";
constexpr char kRed[] = "\x1b[1;31m";
constexpr char kPlain[] = "\x1b[0m";

}  // namespace

std::string StampedLine(WallTime when, const std::string& line) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The stamp takes nine characters and its terminator, which fit in 16.
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S ", &local);
    return text + line;
}

std::string ResultTag(bool passed, bool colour) {
    const char* word = passed ? "PASS" : "FAIL";
    if (!colour) {
        return word;
    }
    // The reset follows the word directly, so the rest of the line stays uncoloured.
    return std::string(passed ? kGreen : kRed) + word + kPlain;
}

bool ColourWanted(bool toTerminal) {
    if (!toTerminal) {
        return false;
    }
    // Asked before TERM, so it wins even on a capable terminal.
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && *noColour != '\0') {
        return false;
    }
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

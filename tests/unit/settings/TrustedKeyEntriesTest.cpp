// The TrustedKey setting as written beside what the settings reader took: every entry that looks
// like the setting and is not what the reader took is named with its line, and only a file
// without the entry means "no key".

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/TrustedKeyEntries.h"

namespace {

// Each case pairs the raw text with the value the reader took from it. Problems are expected where
// an entry went unread, where repeated entries differ and where the value is empty.
TEST(TrustedKeyEntriesTest, EveryUnclearEntryIsNamedWithItsLine) {
    // The tail shared by the three near-miss cases: wrong case, wrong spelling, wrong group. Being
    // a std::string, it can be appended to their literals with a plus sign.
    const std::string notRead =
        " is not read: the setting is TrustedKey in the group [Firmware], written in that case; "
        "correct the line or remove it";
    struct Case {
        const char* name;
        std::string text;
        // nullopt and "" are different results: the first means no key was taken, the second that
        // the setting is there but empty, which has to be reported.
        std::optional<std::string> taken;  // what the reader gave
        std::vector<std::string> problems;
    };
    const Case kCases[] = {
        {"no entry", "[Ports]\nCOM1=/dev/pts/3\n", std::nullopt, {}},
        {"a clear key", "[Firmware]\nTrustedKey=/k.pub\n", "/k.pub", {}},
        {"quoted, the reader's form", "[Firmware]\nTrustedKey = \"/k.pub\"\r\n", "/k.pub", {}},
        {"the top level's form", "[General]\nFirmware\\TrustedKey=/k.pub\n", "/k.pub", {}},
        {"the same key twice, once with a comment",
         "[Firmware]\nTrustedKey=/k.pub\nTrustedKey=/k.pub ; release key\n",
         "/k.pub",
         {}},
        {"another case",
         "[firmware]\ntrustedkey=/k.pub\n",
         std::nullopt,
         {"line 2: [firmware] trustedkey=/k.pub" + notRead}},
        {"another spelling",
         "[Firmware]\nTrusted_Key=/k.pub\n",
         std::nullopt,
         {"line 2: [Firmware] Trusted_Key=/k.pub" + notRead}},
        {"another group",
         "; keys\n[Station]\nTrustedKey=/k.pub\n",
         std::nullopt,
         {"line 3: [Station] TrustedKey=/k.pub" + notRead}},
        {"hidden by a line ending in a backslash",
         "damaged \\\n[Firmware]\nTrustedKey=/k.pub\n",
         std::nullopt,
         {"line 3: TrustedKey=/k.pub is not read: a damaged line before it (an unclosed quote, a "
          "line ending in a backslash) hides it; mend the file"}},
        {"the last of two empty",
         "[Firmware]\nTrustedKey=/k.pub\nTrustedKey=\n",
         "",
         {"line 3: TrustedKey is given more than once with different values; give it once",
          "line 3: TrustedKey is empty, which does not turn the signature check off; write the "
          "key file's full path, or remove the line to take firmware folders unsigned"}},
        {"empty alone",
         "[Firmware]\nTrustedKey=\"\"\n",
         "",
         {"line 2: TrustedKey is empty, which does not turn the signature check off; write the "
          "key file's full path, or remove the line to take firmware folders unsigned"}},
    };
    for (const Case& c : kCases) {
        // Compares the whole vectors, so an extra problem, a missing one or a different order
        // fails the case; the name tells which, and the remaining cases still run.
        EXPECT_EQ(TrustedKeyProblems(c.text, c.taken), c.problems) << c.name;
    }
}

}  // namespace

#pragma once
// The TrustedKey setting as the operator wrote it, set beside what the settings reader took. The
// reader takes `TrustedKey` in `[Firmware]` only, exactly so written, and the last of several; a
// line it cannot parse may hide the lines after it (an unclosed quote runs on to the next quote,
// a line ending in a backslash takes in the next line). Taking a firmware folder without a
// signature check because of a typo would be the one outcome nobody meant, so every entry that
// looks like the setting and is not what the reader took is named here:
//
//   - an entry named like TrustedKey (any case, with blanks, '-' or '_') outside `[Firmware]` or
//     in another case (`[firmware]`, `trustedkey=`);
//   - `TrustedKey` given more than once with different values;
//   - `TrustedKey` given empty: it does not mean "no key" (leaving the entry out does);
//   - `TrustedKey` written in the file and not read (a damaged line before it).
//
// The file is read line by line as an operator reads it: `[Group]` lines, `Name=Value` lines,
// `;` and `#` comment lines, `Group\Name=Value` as the reader takes it in `[General]`.
//
// Pure code: any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Each problem as "line N: what is wrong; what to do"; none when the file says clearly whether a
// key is set. `taken` is the text the reader gave for Firmware/TrustedKey, nothing when it found
// none.
std::vector<std::string> TrustedKeyProblems(std::string_view fileText,
                                            const std::optional<std::string>& taken);

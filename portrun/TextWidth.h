#pragma once
// How wide text is on a terminal, and text made to fit a width: velnor's lines are fitted to the
// terminal, since a line wider than the terminal wraps, and a wrapped line breaks the lines that
// are redrawn in place. The station window's tiles shorten their names the same way, so that
// the end that tells ports apart stays in sight there too.
//
// The text is printable already (TerminalText.h): printable ASCII and well-formed UTF-8. A
// character takes the columns a terminal gives it: two for the wide characters of East Asian
// scripts (a Chinese adapter's by-id name), none for a mark that combines with the one before,
// one for the rest. Text is never cut inside a character, nor between a character and its marks.

#include <cstddef>
#include <string>
#include <string_view>

// A name shortened in the middle keeps at least this many columns ("/dev/se…-port0").
inline constexpr std::size_t kShortestName = 12;

// The columns `text` takes on a terminal.
std::size_t DisplayWidth(std::string_view text);

// `text` when it is at most `width` columns wide; else its start and its end with "…" between,
// at most `width` columns in all, so that both the kind of device and its own name stay in sight.
std::string ShortenedInMiddle(std::string_view text, std::size_t width);

// The first `width` columns of `text`.
std::string CutToWidth(std::string_view text, std::size_t width);

#pragma once
// Text from outside the program made safe to print: device paths from the settings file or the
// command line, option values, firmware file names and contents, strings a USB adapter reports
// about itself, program names from /proc. Any of them may hold
// bytes that a terminal obeys (an escape sequence that clears the screen or retitles the window).
//
// Printable ASCII and well-formed UTF-8 pass through; every control character (C0, DEL and the
// C1 range U+0080..U+009F) and every byte that is not part of well-formed UTF-8 is written as
// \xNN, so nothing printed can drive the terminal and nothing is silently lost. Pure; any thread.

#include <string>
#include <string_view>

std::string PrintableText(std::string_view text);

#include "cli/RedrawnLines.h"

void CRedrawnLines::Draw(const std::vector<std::string>& lines) {
    std::string text;
    if (drawn_ > 0) {
        text = "\x1b[" + std::to_string(drawn_) + "F";
    }
    for (const std::string& line : lines) {
        text += "\x1b[2K" + line + "\n";
    }
    if (drawn_ > lines.size()) {
        text += "\x1b[J";  // a port that stopped leaves no stale line below
    }
    out_ << text << std::flush;
    drawn_ = lines.size();
}

void CRedrawnLines::Erase() {
    if (drawn_ > 0) {
        // To the start of the first line drawn, then clear to the end of the screen.
        out_ << "\x1b[" << drawn_ << "F\x1b[J" << std::flush;
        drawn_ = 0;
    }
}

#include "cli/output/RedrawnLines.h"

std::size_t CRedrawnLines::DrawnRows(std::size_t columns) const {
    std::size_t rows = 0;
    for (const std::size_t width : drawn_) {
        rows += columns == 0 || width <= columns ? 1 : (width + columns - 1) / columns;
    }
    return rows;
}

void CRedrawnLines::Draw(const std::vector<std::string>& lines) {
    const std::size_t columns = Columns();
    const std::size_t rows = DrawnRows(columns);
    std::string text;
    if (rows > 0) {
        text = "\x1b[" + std::to_string(rows) + "F";
    }
    std::vector<std::size_t> drawn;
    for (const std::string& line : lines) {
        const std::string fitted = columns == 0 ? line : CutToWidth(line, columns);
        text += "\x1b[2K" + fitted + "\n";
        drawn.push_back(DisplayWidth(fitted));
    }
    if (rows > lines.size()) {
        text += "\x1b[J";  // a port that stopped leaves no stale line below
    }
    out_ << text << std::flush;
    drawn_ = std::move(drawn);
}

void CRedrawnLines::Erase() {
    if (const std::size_t rows = DrawnRows(Columns()); rows > 0) {
        // To the start of the first line drawn, then clear to the end of the screen.
        out_ << "\x1b[" << rows << "F\x1b[J" << std::flush;
        drawn_.clear();
    }
}

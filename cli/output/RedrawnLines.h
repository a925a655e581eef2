#pragma once
// The lines velnor keeps at the foot of a terminal, one per port, redrawn in place as the ports
// move on. A message for the operator first erases them; the next redraw puts them back below
// it. Escape sequences only: nothing here asks the terminal anything but its width.
//
// Every line is fitted to the terminal's width, asked afresh at each redraw: a line that wraps
// takes two rows, and the next redraw, which moves up one row per line, would leave the first
// behind and scroll. Long port names are shortened in the middle first (TextWidth.h), then what
// still does not fit is cut at the end.
//
// Threads: the main thread only.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/output/TerminalText.h"
#include "cli/output/TerminalWidth.h"
#include "portrun/TextWidth.h"

class CRedrawnLines {
public:
    // `columns`: the terminal's width, asked at each redraw (none: lines are drawn as they come).
    explicit CRedrawnLines(std::ostream& out, ColumnsSource columns = {})
        : out_(out), columns_(std::move(columns)) {}

    // Draws `lines` over those drawn before; lines left over below them are cleared.
    void Draw(const std::vector<std::string>& lines);
    // One line per port, `format(status, width)`: the port column as wide as the widest name
    // as it is printed, narrower (names shortened in the middle) where the lines would not fit.
    template <typename Status, typename Format>
    void DrawPorts(const std::vector<Status>& ports, Format format) {
        std::size_t width = 0;
        for (const Status& status : ports) {
            width = std::max(width, DisplayWidth(PrintableText(status.port)));
        }
        const std::size_t columns = Columns();
        std::vector<std::string> lines = PortLines(ports, format, width);
        std::size_t widest = 0;
        for (const std::string& line : lines) {
            widest = std::max(widest, DisplayWidth(line));
        }
        if (columns > 0 && widest > columns && width > kShortestName) {
            const std::size_t over = widest - columns;
            lines = PortLines(ports, format,
                              width > kShortestName + over ? width - over : kShortestName);
        }
        Draw(lines);
    }
    // Clears the lines drawn; the cursor goes to where the first one was.
    void Erase();
    // The terminal's width now; 0 when unknown.
    std::size_t Columns() const { return columns_ ? columns_() : 0; }

private:
    template <typename Status, typename Format>
    static std::vector<std::string> PortLines(const std::vector<Status>& ports, Format format,
                                              std::size_t width) {
        std::vector<std::string> lines;
        for (Status status : ports) {
            status.port = ShortenedInMiddle(PrintableText(status.port), width);
            lines.push_back(format(status, width));
        }
        return lines;
    }
    // The rows the lines drawn take now: one each, more where a terminal made narrower since
    // wraps them (it rewraps what it shows).
    std::size_t DrawnRows(std::size_t columns) const;

    std::ostream& out_;
    ColumnsSource columns_;
    std::vector<std::size_t> drawn_;  // the width of each line drawn
};

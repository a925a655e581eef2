#pragma once
// The lines velnor keeps at the foot of a terminal, one per port, redrawn in place as the ports
// move on. A message for the operator first erases them; the next redraw puts them back below
// it. Escape sequences only: nothing here asks the terminal anything.
//
// Threads: the main thread only.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "cli/TerminalText.h"

class CRedrawnLines {
public:
    explicit CRedrawnLines(std::ostream& out) : out_(out) {}

    // Draws `lines` over those drawn before; lines left over below them are cleared.
    void Draw(const std::vector<std::string>& lines);
    // One line per port, `format(status, width)`: the port column as wide as the widest name
    // as it is printed.
    template <typename Status, typename Format>
    void DrawPorts(const std::vector<Status>& ports, Format format) {
        std::size_t width = 0;
        for (const Status& status : ports) {
            width = std::max(width, PrintableText(status.port).size());
        }
        std::vector<std::string> lines;
        for (const Status& status : ports) {
            lines.push_back(format(status, width));
        }
        Draw(lines);
    }
    // Clears the lines drawn; the cursor goes to where the first one was.
    void Erase();

private:
    std::ostream& out_;
    std::size_t drawn_ = 0;
};

/*
 * Lays out rows of text as aligned columns: FormatTable measures the whole table with
 * ColumnWidths, then has TableLine pad each row to those widths.
 */
#include "cli/TextTable.h"

#include <algorithm>

namespace {

constexpr std::size_t kColumnGap = 2;

}  // namespace

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::vector<std::size_t> ColumnWidths(const std::vector<TableRow>& rows) {
    std::vector<std::size_t> widths;
    for (const TableRow& row : rows) {
        // Rows may differ in length; a column first met here starts at width 0. Cells "COM1" and
        // "COM12" give 5, which TableLine pads to 7 with the gap.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    return widths;
}

std::string TableLine(const TableRow& row, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        line += i + 1 == row.size() ? row[i] : Padded(row[i], widths[i] + kColumnGap);
    }
    return line + "\n";
}

std::string FormatTable(const std::vector<TableRow>& rows) {
    const std::vector<std::size_t> widths = ColumnWidths(rows);
    std::string text;
    for (const TableRow& row : rows) {
        text += TableLine(row, widths);
    }
    return text;
}

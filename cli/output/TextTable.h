#pragma once
// Tables as velnor prints them on a terminal: every column as wide as its widest cell (in
// characters, TextWidth.h), two spaces between columns, the last column as it is (no trailing
// spaces).

#include <cstddef>
#include <string>
#include <vector>

using TableRow = std::vector<std::string>;

// `text` with spaces after it up to `width`; as it is when it is as wide or wider.
std::string Padded(const std::string& text, std::size_t width);

// The width of each column: its widest cell. Rows may have fewer cells than others.
std::vector<std::size_t> ColumnWidths(const std::vector<TableRow>& rows);
// One row laid out to `widths`, with its newline.
std::string TableLine(const TableRow& row, const std::vector<std::size_t>& widths);
// Every row laid out to the columns' widths.
std::string FormatTable(const std::vector<TableRow>& rows);
// The same, fitted to a terminal `columns` wide (0: as wide as it comes): when the table is
// wider, the cells of the `shortenable` columns (names and paths) are shortened in the middle,
// the widest column first, each down to kShortestName (TextWidth.h); when that is not enough, the
// `droppable` columns are left out one after another, in the order given (the one that matters
// least first), until the table fits. A table that fits with none of them is left as wide as it
// is then.
std::string FormatTable(std::vector<TableRow> rows, std::size_t columns,
                        const std::vector<std::size_t>& shortenable,
                        const std::vector<std::size_t>& droppable = {});

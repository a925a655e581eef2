#include "cli/output/TextTable.h"

#include <algorithm>

#include "portrun/TextWidth.h"

namespace {

constexpr std::size_t kColumnGap = 2;

// The table's width: every column but the last with its gap, then the last.
std::size_t TableWidth(const std::vector<std::size_t>& widths) {
    std::size_t total = 0;
    for (const std::size_t width : widths) {
        total += width + kColumnGap;
    }
    return widths.empty() ? 0 : total - kColumnGap;
}

// `rows` with the cells of the columns not `shown` taken out.
std::vector<TableRow> Shown(const std::vector<TableRow>& rows, const std::vector<bool>& shown) {
    std::vector<TableRow> kept;
    for (const TableRow& row : rows) {
        TableRow cells;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i >= shown.size() || shown[i]) {
                cells.push_back(row[i]);
            }
        }
        kept.push_back(std::move(cells));
    }
    return kept;
}

// Where the `columns` that are shown stand once the others are taken out.
std::vector<std::size_t> ShownIndices(const std::vector<std::size_t>& columns,
                                      const std::vector<bool>& shown) {
    std::vector<std::size_t> indices;
    for (const std::size_t column : columns) {
        if (column < shown.size() && shown[column]) {
            indices.push_back(static_cast<std::size_t>(std::count(
                shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(column), true)));
        }
    }
    return indices;
}

// The widest of the `names` columns gives up a column at a time, each down to kShortestName,
// until the table is at most `columns` wide.
void NarrowNames(std::vector<std::size_t>& widths, std::size_t columns,
                 const std::vector<std::size_t>& names) {
    while (TableWidth(widths) > columns) {
        std::size_t* widest = nullptr;
        for (const std::size_t column : names) {
            if (column < widths.size() && widths[column] > kShortestName &&
                (widest == nullptr || widths[column] > *widest)) {
                widest = &widths[column];
            }
        }
        if (widest == nullptr) {
            return;
        }
        --*widest;
    }
}

}  // namespace

std::string Padded(const std::string& text, std::size_t width) {
    const std::size_t have = DisplayWidth(text);
    return have >= width ? text : text + std::string(width - have, ' ');
}

std::vector<std::size_t> ColumnWidths(const std::vector<TableRow>& rows) {
    std::vector<std::size_t> widths;
    for (const TableRow& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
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

std::string FormatTable(std::vector<TableRow> rows, std::size_t columns,
                        const std::vector<std::size_t>& shortenable,
                        const std::vector<std::size_t>& droppable) {
    if (columns == 0) {
        return FormatTable(rows);
    }
    const std::vector<TableRow> whole = rows;
    std::vector<bool> shown(ColumnWidths(rows).size(), true);
    std::vector<std::size_t> widths;
    for (std::size_t dropped = 0;; ++dropped) {
        rows = Shown(whole, shown);
        widths = ColumnWidths(rows);
        NarrowNames(widths, columns, ShownIndices(shortenable, shown));
        if (TableWidth(widths) <= columns || dropped == droppable.size()) {
            break;
        }
        // The names at their narrowest still leave the table too wide: the next column that
        // matters least goes, and the names get back what they can of their width.
        if (droppable[dropped] < shown.size()) {
            shown[droppable[dropped]] = false;
        }
    }
    const std::vector<std::size_t> names = ShownIndices(shortenable, shown);
    std::string text;
    for (TableRow& row : rows) {
        for (const std::size_t column : names) {
            if (column < row.size()) {
                row[column] = ShortenedInMiddle(row[column], widths[column]);
            }
        }
        text += TableLine(row, widths);
    }
    return text;
}

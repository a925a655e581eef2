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
                        const std::vector<std::size_t>& shortenable) {
    std::vector<std::size_t> widths = ColumnWidths(rows);
    if (columns == 0) {
        return FormatTable(rows);
    }
    // The widest of the columns that may shorten gives up a column at a time.
    for (std::size_t over = TableWidth(widths) > columns ? TableWidth(widths) - columns : 0;
         over > 0; --over) {
        std::size_t* widest = nullptr;
        for (const std::size_t column : shortenable) {
            if (column < widths.size() && widths[column] > kShortestName &&
                (widest == nullptr || widths[column] > *widest)) {
                widest = &widths[column];
            }
        }
        if (widest == nullptr) {
            break;
        }
        --*widest;
    }
    for (TableRow& row : rows) {
        for (const std::size_t column : shortenable) {
            if (column < row.size()) {
                row[column] = ShortenedInMiddle(row[column], widths[column]);
            }
        }
    }
    std::string text;
    for (const TableRow& row : rows) {
        text += TableLine(row, widths);
    }
    return text;
}

/*
 * Keeps one history of counts and adds other rows to it, matched by port name. Fold changes the
 * history for good, when a station has ended; With adds the live totals to a copy. A station's
 * counts must therefore come in through one or the other, not both.
 */
#include "stationapp/LogCounts.h"

#include <algorithm>

namespace {

// Adds `from`'s counts to the row of its port in `rows` (a new row when there is none yet).
void AddToRow(std::vector<StationPortStatus>& rows, const StationPortStatus& from) {
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const StationPortStatus& r) { return r.port == from.port; });
    if (row == rows.end()) {
        StationPortStatus fresh;
        fresh.port = from.port;
        rows.push_back(std::move(fresh));
        // push_back may move the rows, so the iterator is taken anew.
        row = rows.end() - 1;
    }
    AddStationCounts(*row, from);
}

}  // namespace

const StationHistory& CLogCounts::Read(const std::string& path) {
    history_ = ReadStationHistory(path);
    return history_;
}

void CLogCounts::Fold(const std::vector<StationPortStatus>& totals) {
    for (const StationPortStatus& total : totals) {
        AddToRow(history_.ports, total);
        // Three completed and one failed update add four records.
        history_.records += total.completed + total.failed + total.interrupted;
    }
}

std::vector<StationPortStatus> CLogCounts::With(
    const std::vector<StationPortStatus>& running) const {
    // A copy, so that repeated calls do not count the running stations twice.
    std::vector<StationPortStatus> rows = history_.ports;
    for (const StationPortStatus& status : running) {
        AddToRow(rows, status);
    }
    return rows;
}

SummedCounts SumCounts(const std::vector<StationPortStatus>& rows) {
    SummedCounts sum;
    for (const StationPortStatus& row : rows) {
        sum.totals.completed += row.completed;
        sum.totals.failed += row.failed;
        sum.totals.interrupted += row.interrupted;
        AddBoardTallies(sum.boards, row.boards);
    }
    return sum;
}

#pragma once
// The counts since the log began, as the window keeps them: what the log held when it was
// opened, with the counts of every station of the window that has ended folded in. Each station
// the window makes carries this on, so that a port stopped and started again (or the window
// restarted) numbers its receivers on, and the "since the log began" box adds up to the log.
//
// User-interface thread only.

#include <map>
#include <string>
#include <vector>

#include "station/StationHistory.h"
#include "stationapp/TileModel.h"

class CLogCounts {
public:
    // Reads the log's history (bounded, as ReadStationHistory is); it replaces what was kept.
    const StationHistory& Read(const std::string& path);
    // An ended station's counts (CStation::Totals) go into the history.
    void Fold(const std::vector<StationPortStatus>& totals);
    const StationHistory& History() const { return history_; }
    // The history's rows with `running` (the live stations' totals) added, port by port.
    std::vector<StationPortStatus> With(const std::vector<StationPortStatus>& running) const;

private:
    StationHistory history_;
};

// `rows` summed: over every port, and per board.
struct SummedCounts {
    TileCounts totals;
    std::map<std::string, StationBoardTally> boards;
};
SummedCounts SumCounts(const std::vector<StationPortStatus>& rows);

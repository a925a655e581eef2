#pragma once
// A station: receiver after receiver on many ports, each its own CStationPort, for as long as it
// runs. The ports are those it is started with and, with a watch, every device that appears
// under a watched pattern (it becomes a port with the lowest free COM number; one that stays away
// kGoneForGood has gone for good, and its port ends without a failure).
//
// The station prints nothing: a front end polls it and is told every port's events, and shows
// them in its own words (`velnor station` as lines or JSON, a window as tiles).
//
// Threads: one thread, the front end's, calls everything here. The ports' sessions run on their
// own threads and call `changed` (which must not block) when there is news; the front end then
// polls soon. A front end that handles signals blocks them before Start and Poll: the sessions'
// threads are created there and inherit the mask.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "portrun/PortNames.h"
#include "station/DeviceWatch.h"
#include "station/StationHistory.h"
#include "station/StationLog.h"
#include "station/StationOptions.h"
#include "station/StationPort.h"

// What a station tells its front end.
class IStationReport {
public:
    virtual ~IStationReport() = default;
    // An event of the port named `port` (as written, or the watched device's path).
    virtual void OnPortEvent(const std::string& port, const CStationPort::Event& event) = 0;
    // A watched device that did not become a port: every COM number is in use.
    virtual void OnDeviceLeftOut(const std::string& path) = 0;
};

class CStation {
public:
    // A watched device that stays away this long has gone for good (a receiver being switched
    // off and on comes back sooner, and is waited for meanwhile).
    static constexpr std::chrono::milliseconds kGoneForGood{3000};
    // How long a stop waits, all in all, for the --on-result runs still due (every port's at
    // once) before it cuts them short: well within a service manager's time to stop.
    static constexpr std::chrono::milliseconds kHookRunsAtStop{5000};

    // `log` may be closed (no record is kept); it must outlive the station.
    CStation(StationOptions options, CStationLog& log, std::function<void()> changed);
    // Stops every port (updates in progress end as interrupted and are recorded) and joins them.
    ~CStation();
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Devices matching `patterns` become ports as they appear, from Start on. The error when a
    // pattern is unusable; empty when every one is watched or waited for.
    std::string Watch(const std::vector<std::string>& patterns);

    // Counts on from what the log already holds (ReadStationHistory): each port's receivers are
    // numbered on from the log's highest, and SinceLogBegan adds the log's counts. Before Start.
    void CarryOn(StationHistory history);

    // Starts `ports` and the watched devices present now.
    void Start(const std::vector<ResolvedPort>& ports, IStationReport& report);

    // Follows the watch, then hands every port's news to `report` in order, the records in the
    // log's order. Returns the live ports' states, for a front end that shows them.
    std::vector<StationPortStatus> Poll(IStationReport& report);

    // Every port stops: an update in progress ends as interrupted and is recorded. Returns at
    // once; Poll until Ended.
    void Stop();
    // Nothing more can happen: every port has ended, and the station was stopped or watches
    // nothing that could bring another.
    bool Ended() const;
    // Records whose --on-result runs have not ended yet (Join waits for them, each bounded).
    std::size_t HookRunsDue() const;
    // Every port's --on-result runs are cut short (a stop that waited kHookRunsAtStop, or was
    // asked again): the runs going are killed, those waiting are not run; each is reported as a
    // failure and reaches the log. Returns at once; Join then ends as soon as they are reaped.
    void CutHookRuns();
    // Waits for every port's threads, then hands the last news to `report`. The --on-result
    // failures that no record of their port noted are written to the log then.
    void Join(IStationReport& report);

    // One row per port name: the counts of every port that ran under it, in the order they
    // came.
    std::vector<StationPortStatus> Totals() const;
    // The same since the log began: the log's counts at start (CarryOn) and this run's, one row
    // per port name (the log's first, in the order they appear in it).
    std::vector<StationPortStatus> SinceLogBegan() const;

private:
    struct Entry {
        ResolvedPort resolved;
        bool watched;
        std::unique_ptr<CStationPort> port;
    };

    void Add(ResolvedPort port, bool watched);
    void AddWatched(const std::string& path, IStationReport& report);
    void FollowWatch(IStationReport& report);
    int FreeComNumber() const;
    CStationPort* LiveFor(const std::string& device);
    bool Watched(const std::string& device) const;
    bool Named(const std::string& device) const;

    const StationOptions options_;
    CStationLog& log_;
    const std::string host_;
    const std::function<void()> changed_;
    CDeviceWatch watch_;
    bool watching_ = false;
    bool stopping_ = false;
    // Watched devices that went away, and since when.
    std::map<std::string, std::chrono::steady_clock::time_point> goneSince_;
    std::vector<Entry> entries_;
    StationHistory history_;
};

// A station that ran without a fault: no failed or interrupted update, every port opened, every
// record written.
bool StationSucceeded(const std::vector<StationPortStatus>& totals);

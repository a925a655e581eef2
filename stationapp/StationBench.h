#pragma once
// The ports of the station window, run by the station library: one CStation per port named
// (so that each can be stopped and started alone) and one for the watched patterns, all
// writing to one log. The window is told every event in order, on its own thread.
//
// The sessions' threads are created with the stop signals blocked, as every station front end
// does: the window's own handler takes them on the user-interface thread.
//
// User-interface thread only; the stations' `changed` comes from their threads and only posts a
// poll.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "portrun/PortNames.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "stationapp/LogCounts.h"
#include "stationapp/StationFirmware.h"

class IBenchView {
public:
    virtual ~IBenchView() = default;
    virtual void OnPortEvent(const std::string& port, const CStationPort::Event& event) = 0;
    virtual void OnDeviceLeftOut(const std::string& path) = 0;
    // A port's station has ended (stopped, or every port of it ended): it runs no more until
    // started again. `ports`: the ports it ran.
    virtual void OnStationEnded(const std::vector<std::string>& ports) = 0;
    // Every station's news so far has been handed over: a view that gathers progress shows it.
    virtual void OnNewsTaken() = 0;
};

class CStationBench final : public QObject {
public:
    // How often the ports and the watched folders are looked at when no news wakes the window:
    // while an update runs, the pace of its tile's progress (which wakes nothing: four times a
    // second reads as steady, and leaves the processor to the ports); otherwise the pace of the
    // watch (every other change wakes the window at once).
    static constexpr int kPollMilliseconds = 250;
    static constexpr int kIdlePollMilliseconds = 500;

    CStationBench(IBenchView& view, StationOptions options);
    // Finish.
    ~CStationBench() override;
    CStationBench(const CStationBench&) = delete;
    CStationBench& operator=(const CStationBench&) = delete;

    // The ports the window shows, resolved through the Ports group as velnor station resolves
    // them, and the patterns watched. Returns the error (no port is kept then); the Ports
    // group's warnings, one a line, in `warnings`. Only while nothing runs.
    std::string SetPorts(const std::vector<std::string>& names,
                         const std::vector<std::string>& watchPatterns, std::string& warnings);
    const std::vector<ResolvedPort>& Ports() const { return ports_; }
    bool Watches() const { return !watchPatterns_.empty(); }

    // Starts the named ports (and with `watch` the watched patterns) that do not run. When
    // nothing runs yet, the log is opened and the firmware folder loaded first. Returns the
    // error, empty when they started; nothing starts on an error.
    std::string Start(const std::vector<std::string>& ports, bool watch, const std::string& log,
                      const std::string& firmwareFolder);
    // Stops a named port's station, or the watch's when `port` is watched: an update in
    // progress ends as interrupted and is recorded. Returns at once; the view is told when it
    // has ended.
    void Stop(const std::string& port);
    void StopAll();
    // Stops everything and waits for it: every update in progress is recorded as interrupted
    // and the view has had every event when this returns (closing the window).
    void Finish();

    // What every port started from now on writes into its records (the operator, the lot) and
    // the boards it takes (normalised; empty: any board of the catalogue). Ports that run keep
    // what they started with.
    void SetTags(std::vector<StationTag> tags);
    void SetExpectedBoards(std::vector<std::string> codes);

    // What the log held when Start last opened it (a log opened anew is read once: its counts
    // carry on); nothing when no log was opened since the last call.
    std::optional<StationHistory> TakeLogRead();
    // The counts since the log began, one row per port: the log's, with every station's of
    // this window added (those that ended and those that run). Empty before a log is opened.
    std::vector<StationPortStatus> SinceLogBegan() const;

    bool Runs(const std::string& port) const;
    bool WatchRuns() const;
    bool AnyRuns() const { return !groups_.empty(); }
    const std::string& LogPath() const { return logPath_; }

private:
    struct Group {
        std::string port;  // the named port; empty: the watch
        std::unique_ptr<CStation> station;
    };
    class CReport;

    void Poll();
    void PostPoll();
    // Takes the group out, waits for its ports and tells the view it has ended.
    void EndGroup(std::size_t index, CReport& report);
    std::string OpenLog(const std::string& path);
    // The options a station starts with: the window's, sending the window's images.
    StationOptions StationOptionsWithImages() const;

    IBenchView& view_;
    StationOptions options_;
    std::vector<ResolvedPort> ports_;
    std::vector<std::string> watchPatterns_;
    std::unique_ptr<CStationLog> log_;
    std::string logPath_;
    CLogCounts logCounts_;
    std::optional<StationHistory> logRead_;
    CStationFirmware firmware_;
    std::vector<Group> groups_;
    const CStation* joining_ = nullptr;  // the station EndGroup waits for, in no group then
    QTimer timer_;
    std::atomic<bool> pollPosted_{false};
};

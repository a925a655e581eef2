/*
 * Runs the window's stations: one group for each named port started, and one with an empty port
 * name for the watch. Start opens the log, prepares the images and makes the stations. Their news
 * then arrives through Poll, driven by a timer and by posted calls, which passes it to the view
 * and ends the groups whose station has ended. EndGroup joins a station, folds its counts into the
 * log's history and tells the view. All stations share one log and one set of images, so these are
 * replaced only while there is no group.
 */
#include "stationapp/StationBench.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

// Blocks the signals the window takes while threads are made, so that the sessions' threads
// never run its handler; the user-interface thread gets its mask back when this goes.
class CQuitSignalsBlocked {
public:
    // A new thread inherits the mask of the thread that makes it, so this object must live across
    // each call that may start one.
    CQuitSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    // Puts the whole earlier mask back instead of unblocking the three signals: one that was
    // blocked before stays blocked.
    ~CQuitSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    CQuitSignalsBlocked(const CQuitSignalsBlocked&) = delete;
    CQuitSignalsBlocked& operator=(const CQuitSignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

}  // namespace

// Hands a station's news to the view.
class CStationBench::CReport final : public IStationReport {
public:
    explicit CReport(IBenchView& view) : view_(view) {}
    void OnPortEvent(const std::string& port, const CStationPort::Event& event) override {
        view_.OnPortEvent(port, event);
    }
    void OnDeviceLeftOut(const std::string& path) override { view_.OnDeviceLeftOut(path); }

private:
    IBenchView& view_;
};

CStationBench::CStationBench(IBenchView& view, StationOptions options)
    : view_(view), options_(std::move(options)) {
    timer_.setInterval(kPollMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

CStationBench::~CStationBench() {
    // Stations may still report while they are joined, so the view must outlive the bench.
    Finish();
}

StationOptions CStationBench::StationOptionsWithImages() const {
    StationOptions options = options_;
    // A pointer into firmware_, not a copy: the images must stay unchanged as long as a station
    // made with these options lives.
    options.images = &firmware_.Images();
    return options;
}

std::string CStationBench::SetPorts(const std::vector<std::string>& names,
                                    const std::vector<std::string>& watchPatterns,
                                    std::string& warnings) {
    std::ostringstream lines;
    PortResolution resolution = ResolvePorts(names, ReadPortsGroup(lines));
    warnings = lines.str();
    // On an error the earlier ports and patterns stay in force; the warnings are handed over
    // either way.
    if (!resolution.error.empty()) {
        return resolution.error;
    }
    ports_ = std::move(resolution.ports);
    watchPatterns_ = watchPatterns;
    return {};
}

std::string CStationBench::OpenLog(const std::string& path) {
    if (path.empty()) {
        return "no log file is set: choose where the records go, then start again";
    }
    // Every station of the window writes through the one log opened here: a second open of the
    // same file would be refused by the first one's lock.
    if (log_ && log_->IsOpen() && (log_->Path() == path || log_->IsOpenAt(path))) {
        return {};
    }
    // Opened apart from log_, so that a failure leaves the earlier log and its path as they were.
    auto log = std::make_unique<CStationLog>();
    if (const std::string error = log->Open(path); log->HeldElsewhere()) {
        return "the log " + path + " is " + error + "; stop that station, or choose another log";
    } else if (!error.empty()) {
        return "cannot open the log " + path + ": " + error + "; choose a file you may write";
    }
    // Destroys the earlier log. Stations are given a reference to it, so this must not happen
    // while a group exists.
    log_ = std::move(log);
    logPath_ = path;
    // Its counts carry on: what it holds is read once, here, and kept current as stations end.
    logRead_ = logCounts_.Read(path);
    return {};
}

std::string CStationBench::Start(const std::vector<std::string>& ports, bool watch,
                                 const std::string& log, const std::string& firmwareFolder) {
    // While a group runs, `log` and `firmwareFolder` are not looked at: a port started then joins
    // the log and images in use.
    if (groups_.empty()) {
        // The log and the images may change only while no port can be using them.
        if (std::string error = OpenLog(log); !error.empty()) {
            return error;
        }
        if (std::string problem; !firmware_.Prepare(firmwareFolder, problem)) {
            return "the firmware folder cannot be used:\n" + problem;
        }
    }
    CReport report(view_);
    const CQuitSignalsBlocked blocked;
    const auto changed = [this] { PostPoll(); };
    for (const std::string& name : ports) {
        const auto port = std::find_if(ports_.begin(), ports_.end(),
                                       [&](const ResolvedPort& p) { return p.name == name; });
        // Unknown names and ports already running are passed over without an error, so asking
        // twice makes no second station.
        if (port == ports_.end() || Runs(name)) {
            continue;
        }
        auto station = std::make_unique<CStation>(StationOptionsWithImages(), *log_, changed);
        // Given before Start, so that the station has the earlier counts from its first receiver
        // on.
        station->CarryOn(logCounts_.History());
        station->Start({*port}, report);
        groups_.push_back({name, std::move(station)});
    }
    if (watch && Watches() && !WatchRuns()) {
        auto station = std::make_unique<CStation>(StationOptionsWithImages(), *log_, changed);
        if (std::string error = station->Watch(watchPatterns_); !error.empty()) {
            return error;
        }
        station->CarryOn(logCounts_.History());
        station->Start({}, report);
        groups_.push_back({{}, std::move(station)});
    }
    if (!groups_.empty()) {
        timer_.start(kPollMilliseconds);
    }
    return {};
}

void CStationBench::Stop(const std::string& port) {
    const bool named = std::any_of(ports_.begin(), ports_.end(),
                                   [&](const ResolvedPort& p) { return p.name == port; });
    for (Group& group : groups_) {
        // A name that is not among the set ports is taken for a watched device. These share the
        // one group without a name, so stopping one of them stops the whole watch.
        if (named ? group.port == port : group.port.empty()) {
            group.station->Stop();
        }
    }
    // Stop only asks; the group is removed by a later Poll, which this brings forward.
    PostPoll();
}

void CStationBench::StopAll() {
    for (Group& group : groups_) {
        group.station->Stop();
    }
    PostPoll();
}

void CStationBench::Finish() {
    timer_.stop();
    CReport report(view_);
    // All are asked to stop before the first is joined, so they wind down side by side and their
    // waits do not add up. A second Finish finds no group left.
    StopAll();
    while (!groups_.empty()) {
        EndGroup(0, report);
    }
    view_.OnNewsTaken();
}

void CStationBench::SetTags(std::vector<StationTag> tags) {
    // Reaches only stations made from now on; a running one was made with a copy of the options.
    options_.tags = std::move(tags);
}

void CStationBench::SetExpectedBoards(std::vector<std::string> codes) {
    options_.expectedBoards = std::move(codes);
}

std::optional<StationHistory> CStationBench::TakeLogRead() {
    // Each reading of the log is handed out once; later calls get nothing until another log is
    // opened.
    return std::exchange(logRead_, std::nullopt);
}

std::vector<StationPortStatus> CStationBench::SinceLogBegan() const {
    if (!log_) {
        return {};
    }
    std::vector<const CStation*> stations;
    for (const Group& group : groups_) {
        stations.push_back(group.station.get());
    }
    // A station being joined is in no group and not yet in the history. Without it, a view that
    // asks during its last events would see the counts drop.
    if (joining_ != nullptr) {
        stations.push_back(joining_);
    }
    std::vector<StationPortStatus> running;
    for (const CStation* station : stations) {
        for (StationPortStatus& total : station->Totals()) {
            running.push_back(std::move(total));
        }
    }
    return logCounts_.With(running);
}

bool CStationBench::Runs(const std::string& port) const {
    return std::any_of(groups_.begin(), groups_.end(),
                       [&](const Group& group) { return group.port == port; });
}

bool CStationBench::WatchRuns() const {
    return Runs({});
}

void CStationBench::PostPoll() {
    // Many calls before the next Poll queue just one. The queued call runs in the bench's own
    // thread, whichever thread posted it.
    if (!pollPosted_.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [this] { Poll(); }, Qt::QueuedConnection);
    }
}

void CStationBench::Poll() {
    // Cleared before the stations are asked: news that comes during this round posts another Poll.
    // Cleared afterwards, that news could wait for the timer.
    pollPosted_ = false;
    CReport report(view_);
    // A watched device that appears becomes a port here, with its own thread.
    const CQuitSignalsBlocked blocked;
    bool updating = false;
    for (std::size_t i = 0; i < groups_.size();) {
        for (const StationPortStatus& live : groups_[i].station->Poll(report)) {
            updating = updating || live.phase == StationPhase::Updating;
        }
        if (!groups_[i].station->Ended()) {
            ++i;
            continue;
        }
        // `i` stays: the erase moves the next group to this index.
        EndGroup(i, report);
    }
    view_.OnNewsTaken();
    if (groups_.empty()) {
        timer_.stop();
    } else {
        // The short interval is kept only while some port is updating.
        timer_.setInterval(updating ? kPollMilliseconds : kIdlePollMilliseconds);
    }
}

void CStationBench::EndGroup(std::size_t index, CReport& report) {
    // Moved out before the erase, which would otherwise destroy the station before it is joined.
    Group group = std::move(groups_[index]);
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(index));
    // Its last events are handed over while it is in no group: its counts still count.
    joining_ = group.station.get();
    group.station->Join(report);
    joining_ = nullptr;
    // Its counts are the log's now: a station started after it numbers on from them.
    logCounts_.Fold(group.station->Totals());
    std::vector<std::string> ports;
    for (const StationPortStatus& total : group.station->Totals()) {
        ports.push_back(total.port);
    }
    // A named port without totals is still reported, so that the view learns it has ended.
    if (!group.port.empty() && ports.empty()) {
        ports.push_back(group.port);
    }
    // The station is gone before the view is told, and its port no longer counts as running.
    group.station.reset();
    view_.OnStationEnded(ports);
}

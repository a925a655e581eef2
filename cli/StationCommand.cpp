#include "cli/StationCommand.h"

#include <limits.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "cli/DeviceWatch.h"
#include "cli/ExitStatus.h"
#include "cli/PortNames.h"
#include "cli/RunPreparation.h"
#include "cli/StationLog.h"
#include "cli/StationOutput.h"
#include "cli/StationPort.h"
#include "cli/StopSignals.h"
#include "cli/TerminalText.h"

namespace {

// How often the main thread looks at the ports and the watched folders when nothing wakes it:
// the terminal's redraw rate and the pace at which a Ctrl+C is noticed.
constexpr std::chrono::milliseconds kRedrawPeriod{100};
// A watched device that stays away this long has gone for good (a receiver being switched off
// and on comes back sooner, and is waited for meanwhile).
constexpr std::chrono::milliseconds kGoneForGood{3000};
// The COM numbers a port may have.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 255;

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}

StationOutputMode ModeOf(const StationArguments& arguments, bool outIsTerminal) {
    if (arguments.json) {
        return StationOutputMode::Json;
    }
    return outIsTerminal ? StationOutputMode::Terminal : StationOutputMode::Plain;
}

// The ports of a station: those named at start and those the watch brought, in the order they
// came. An entry whose port has stopped stays, so its counts reach the summary.
class CStationPorts {
public:
    CStationPorts(const StationArguments& arguments, CStationLog& log, std::string host,
                  CNewsWakeUp& wakeUp)
        : arguments_(arguments), log_(log), host_(std::move(host)), wakeUp_(wakeUp) {}

    void Add(ResolvedPort port, bool watched) {
        std::uint64_t before = 0;
        for (const Entry& entry : entries_) {
            if (entry.resolved.name == port.name) {
                before = std::max(before, entry.port->Snapshot().receiver);
            }
        }
        resolved_.push_back(port);
        auto run = std::make_unique<CStationPort>(port, arguments_, log_, host_, before,
                                                  [this] { wakeUp_.Notify(); });
        run->Start();
        entries_.push_back({std::move(port), watched, std::move(run)});
    }

    // A free COM number for a watched device: the lowest the live ports do not use.
    int FreeComNumber() const {
        std::set<int> used;
        for (const Entry& entry : entries_) {
            if (!entry.port->Ended()) {
                used.insert(entry.resolved.comNumber);
            }
        }
        for (int number = kLowestPort; number <= kHighestPort; ++number) {
            if (used.count(number) == 0) {
                return number;
            }
        }
        return 0;
    }

    // The live port for this device path, if any.
    CStationPort* LiveFor(const std::string& device) {
        for (Entry& entry : entries_) {
            if (entry.resolved.device == device && !entry.port->Ended()) {
                return entry.port.get();
            }
        }
        return nullptr;
    }

    bool Watched(const std::string& device) const {
        for (const Entry& entry : entries_) {
            if (entry.resolved.device == device) {
                return entry.watched;
            }
        }
        return false;
    }

    bool Named(const std::string& device) const {
        for (const Entry& entry : entries_) {
            if (entry.resolved.device == device && !entry.watched) {
                return true;
            }
        }
        return false;
    }

    void StopAll() {
        for (Entry& entry : entries_) {
            entry.port->Stop();
        }
    }
    void JoinAll() {
        for (Entry& entry : entries_) {
            entry.port->Join();
        }
    }
    bool AllEnded() const {
        for (const Entry& entry : entries_) {
            if (!entry.port->Ended()) {
                return false;
            }
        }
        return true;
    }

    // Every entry's events (keyed by the entry) and the live ports' snapshots for the lines.
    template <typename OnEvent>
    std::vector<StationPortStatus> Drain(OnEvent&& onEvent) {
        std::vector<StationPortStatus> live;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            for (const CStationPort::Event& event : entries_[i].port->TakeEvents()) {
                onEvent(entries_[i].resolved.name, event);
            }
            if (!entries_[i].port->Ended()) {
                live.push_back(entries_[i].port->Snapshot());
            }
        }
        return live;
    }

    // One row per port name: the counts of every port that ran under it.
    std::vector<StationPortStatus> Totals() const {
        std::vector<StationPortStatus> totals;
        std::map<std::string, std::size_t> index;
        for (const Entry& entry : entries_) {
            const StationPortStatus status = entry.port->Snapshot();
            const auto [at, fresh] = index.emplace(status.port, totals.size());
            if (fresh) {
                totals.push_back(status);
                continue;
            }
            StationPortStatus& total = totals[at->second];
            total.completed += status.completed;
            total.failed += status.failed;
            total.interrupted += status.interrupted;
            for (const auto& [board, tally] : status.boards) {
                StationBoardTally& sum = total.boards[board];
                sum.image = tally.image;
                sum.completed += tally.completed;
                sum.failed += tally.failed;
                sum.interrupted += tally.interrupted;
            }
            if (status.last) {
                total.last = status.last;
            }
            if (!status.openFailure.empty()) {
                total.openFailure = status.openFailure;
            }
            if (!status.logError.empty()) {
                total.logError = status.logError;
            }
        }
        return totals;
    }

private:
    struct Entry {
        ResolvedPort resolved;
        bool watched;
        std::unique_ptr<CStationPort> port;
    };

    const StationArguments& arguments_;
    CStationLog& log_;
    const std::string host_;
    CNewsWakeUp& wakeUp_;
    std::vector<ResolvedPort> resolved_;
    std::vector<Entry> entries_;
};

int ExitStatusOf(const std::vector<StationPortStatus>& ports) {
    for (const StationPortStatus& port : ports) {
        if (port.failed > 0 || port.interrupted > 0 || !port.openFailure.empty() ||
            !port.logError.empty()) {
            return kExitPortFailed;
        }
    }
    return kExitUpdated;
}

}  // namespace

int RunStationCommand(const StationArguments& arguments, std::ostream& out, std::ostream& err,
                      bool outIsTerminal, ColumnsSource outColumns) {
    CFirmwareFolder firmware;
    const auto resolved =
        PrepareRun(arguments.ports, arguments.firmwareFolder, arguments.trustedKey, firmware, err);
    if (!resolved) {
        return kExitUsage;
    }
    CStationLog log;
    if (arguments.logFile) {
        if (const std::string error = log.Open(*arguments.logFile); !error.empty()) {
            err << "velnor: error: cannot open the log " << PrintableText(*arguments.logFile)
                << ": " << error << "; give a file you may write\n";
            return kExitUsage;
        }
    }
    CDeviceWatch watch;
    if (!arguments.watchPatterns.empty()) {
        if (const std::string error = watch.Open(arguments.watchPatterns); !error.empty()) {
            err << "velnor: error: " << PrintableText(error) << "\n";
            return kExitUsage;
        }
    }

    CStopSignals signals;
    CNewsWakeUp wakeUp;
    CStationOutput output(ModeOf(arguments, outIsTerminal), out, err,
                          arguments.logFile.value_or(""), std::move(outColumns));
    CStationPorts ports(arguments, log, HostName(), wakeUp);
    std::map<std::string, std::chrono::steady_clock::time_point> goneSince;
    const auto addWatched = [&](const std::string& path) {
        if (ports.Named(path) || ports.LiveFor(path) != nullptr) {
            return;
        }
        const int number = ports.FreeComNumber();
        if (number == 0) {
            output.Message("velnor: warning: " + PrintableText(path) +
                           " is left out: every COM number is in use");
            return;
        }
        ports.Add({path, number, path, true, true}, true);
    };

    signals.BlockForThreads();
    for (const ResolvedPort& port : *resolved) {
        ports.Add(port, false);
    }
    for (const std::string& path : watch.Present()) {
        addWatched(path);
    }

    const bool watching = !arguments.watchPatterns.empty();
    auto lastRedraw = std::chrono::steady_clock::now() - kRedrawPeriod;
    bool stopping = false;
    for (;;) {
        signals.UnblockHere();
        wakeUp.WaitFor(kRedrawPeriod);
        signals.BlockForThreads();
        const auto now = std::chrono::steady_clock::now();
        if (signals.Stopped() && !stopping) {
            stopping = true;
            ports.StopAll();
        }
        if (!stopping) {
            for (const CDeviceWatch::Change& change : watch.Poll()) {
                if (change.present) {
                    goneSince.erase(change.path);
                    addWatched(change.path);
                } else if (ports.Watched(change.path)) {
                    goneSince.emplace(change.path, now);
                }
            }
            for (auto it = goneSince.begin(); it != goneSince.end();) {
                if (now - it->second < kGoneForGood) {
                    ++it;
                    continue;
                }
                if (CStationPort* port = ports.LiveFor(it->first)) {
                    port->Remove();
                }
                it = goneSince.erase(it);
            }
        }
        const std::vector<StationPortStatus> live =
            ports.Drain([&](const std::string& key, const CStationPort::Event& event) {
                output.OnEvent(key, event, now);
            });
        if (ports.AllEnded() && (stopping || !watching)) {
            break;
        }
        if (now - lastRedraw >= kRedrawPeriod) {
            lastRedraw = now;
            output.Redraw(live);
        }
    }
    ports.JoinAll();
    ports.Drain([&](const std::string& key, const CStationPort::Event& event) {
        output.OnEvent(key, event, std::chrono::steady_clock::now());
    });
    const std::vector<StationPortStatus> totals = ports.Totals();
    const int exitStatus = ExitStatusOf(totals);
    output.Summary(totals, exitStatus);
    signals.UnblockHere();
    return exitStatus;
}

/*
 * Runs many ports side by side, each as a CStationPort, and brings their events and counts
 * together. Start adds the named ports and then the devices the watch already sees; after that
 * each Poll follows devices that come and go, and reports the ports' events in the order of the
 * log. An ended port keeps its entry, because the totals and the numbering of later receivers
 * still draw on it. Stop asks the ports to end, and Join waits for them and reports what is left.
 */
#include "station/Station.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "serial/ComRange.h"

namespace {

// The host a record names: the computer the station runs on.
std::string HostName() {
    // The array is zeroed and its last byte withheld from gethostname, so the name is terminated
    // even if it was cut short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}

// Counts add up, while the last result and the error texts are replaced only by a status that has
// them. A later port that opened well thus does not wipe out an earlier one's failure. Fields not
// named here keep the first status's values.
void AddCounts(StationPortStatus& total, const StationPortStatus& status) {
    total.completed += status.completed;
    total.failed += status.failed;
    total.interrupted += status.interrupted;
    total.hookFailures += status.hookFailures;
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

}  // namespace

CStation::CStation(StationOptions options, CStationLog& log, std::function<void()> changed)
    : options_(std::move(options)), log_(log), host_(HostName()), changed_(std::move(changed)) {}

CStation::~CStation() {
    // All ports are asked to stop before any is waited for, so they end side by side and the waits
    // do not add up.
    for (Entry& entry : entries_) {
        entry.port->Stop();
    }
    for (Entry& entry : entries_) {
        entry.port->Join();
    }
}

std::string CStation::Watch(const std::vector<std::string>& patterns) {
    // Without patterns watching_ stays false, which lets the station end once its named ports
    // have.
    if (patterns.empty()) {
        return {};
    }
    watching_ = true;
    return watch_.Open(patterns);
}

void CStation::Start(const std::vector<ResolvedPort>& ports, IStationReport& report) {
    // Named ports go first, so that AddWatched finds them and leaves alone a device that is both
    // named and matched by a pattern.
    for (const ResolvedPort& port : ports) {
        Add(port, false);
    }
    for (const std::string& path : watch_.Present()) {
        AddWatched(path, report);
    }
}

std::vector<StationPortStatus> CStation::Poll(IStationReport& report) {
    if (!stopping_) {
        FollowWatch(report);
    }
    std::vector<std::deque<CStationPort::Event>> news;
    std::vector<StationPortStatus> live;
    for (Entry& entry : entries_) {
        const std::vector<CStationPort::Event> events = entry.port->TakeEvents();
        news.emplace_back(events.begin(), events.end());
        // Ended ports are left out of the statuses only; their events were taken above and are
        // still reported.
        if (!entry.port->Ended()) {
            live.push_back(entry.port->Snapshot());
        }
    }
    // Each port's news in its order; of the records among them, the one first in the log first.
    // News without a record goes ahead of any record.
    for (;;) {
        // A merge of the queues: news.size() means none chosen yet, and only the front of each
        // queue is compared. With places 5 and 9 at one port and 7 at another, the order is 5, 7,
        // 9. On a tie the earlier entry goes first. news[i] belongs to entries_[i], so no entry
        // may be added or removed before the loop ends.
        std::size_t next = news.size();
        for (std::size_t i = 0; i < news.size(); ++i) {
            if (news[i].empty()) {
                continue;
            }
            if (next == news.size() ||
                news[i].front().recordPlace < news[next].front().recordPlace) {
                next = i;
            }
        }
        if (next == news.size()) {
            return live;
        }
        report.OnPortEvent(entries_[next].resolved.name, news[next].front());
        news[next].pop_front();
    }
}

void CStation::Stop() {
    // Keeps Poll from following the watch, so no port is added after the stop.
    stopping_ = true;
    for (Entry& entry : entries_) {
        entry.port->Stop();
    }
}

bool CStation::Ended() const {
    const bool allEnded = std::all_of(entries_.begin(), entries_.end(),
                                      [](const Entry& entry) { return entry.port->Ended(); });
    // A watching station with no port left has not ended, as a device may still come; only a stop
    // ends it.
    return allEnded && (stopping_ || !watching_);
}

std::size_t CStation::HookRunsDue() const {
    std::size_t due = 0;
    for (const Entry& entry : entries_) {
        due += entry.port->HookRunsDue();
    }
    return due;
}

void CStation::CutHookRuns() {
    for (Entry& entry : entries_) {
        entry.port->CutHookRuns();
    }
}

void CStation::Join(IStationReport& report) {
    for (Entry& entry : entries_) {
        entry.port->Join();
    }
    // Set before the last Poll, which would otherwise follow the watch and could start a port that
    // nobody joins here. The ports are joined first so that their final events are reported too.
    stopping_ = true;
    Poll(report);
}

// Must come before Start, because Add reads the history for the number a port goes on from.
void CStation::CarryOn(StationHistory history) {
    history_ = std::move(history);
}

std::vector<StationPortStatus> CStation::SinceLogBegan() const {
    std::vector<StationPortStatus> rows = history_.ports;
    for (const StationPortStatus& status : Totals()) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const StationPortStatus& row) {
            return row.port == status.port;
        });
        if (it == rows.end()) {
            rows.push_back(status);
            continue;
        }
        // Copied because the next line overwrites the row. The counts are then cleared and both
        // sides added: 40 in the log and 3 in this run give 43, where without the clearing the 3
        // would count twice.
        const StationPortStatus logged = *it;
        *it = status;
        // This run's row, with the log's counts added; its receiver numbers went on from them.
        it->completed = it->failed = it->interrupted = 0;
        it->boards.clear();
        AddStationCounts(*it, logged);
        AddStationCounts(*it, status);
    }
    return rows;
}

std::vector<StationPortStatus> CStation::Totals() const {
    std::vector<StationPortStatus> totals;
    std::map<std::string, std::size_t> index;
    for (const Entry& entry : entries_) {
        const StationPortStatus status = entry.port->Snapshot();
        // A device that came back has several entries under one name. emplace leaves a known name
        // alone and yields its row, so the entries are summed there and the rows keep the order of
        // first appearance.
        const auto [at, fresh] = index.emplace(status.port, totals.size());
        if (fresh) {
            totals.push_back(status);
        } else {
            AddCounts(totals[at->second], status);
        }
    }
    return totals;
}

void CStation::Add(ResolvedPort port, bool watched) {
    // A watched device that came back keeps counting its receivers where its last port stopped,
    // so that a receiver's number stays unique per port.
    // A port the log knows goes on from its highest number there.
    std::uint64_t before = 0;
    for (const StationPortStatus& logged : history_.ports) {
        if (logged.port == port.name) {
            before = logged.receiver;
        }
    }
    // The highest number counts: with 12 in the log and 15 at an earlier entry, the new port goes
    // on from 15.
    for (const Entry& entry : entries_) {
        if (entry.resolved.name == port.name) {
            before = std::max(before, entry.port->Snapshot().receiver);
        }
    }
    // The port is held by pointer, so it stays at its address when entries_ grows after it has
    // started.
    auto run = std::make_unique<CStationPort>(port, options_, log_, host_, before, changed_);
    run->Start();
    entries_.push_back({std::move(port), watched, std::move(run)});
}

void CStation::AddWatched(const std::string& path, IStationReport& report) {
    // A named device is never taken over by the watch, even after its port has ended; a watched
    // one is added again only when its earlier port has ended.
    if (Named(path) || LiveFor(path) != nullptr) {
        return;
    }
    const int number = FreeComNumber();
    if (number == 0) {
        report.OnDeviceLeftOut(path);
        return;
    }
    Add({path, number, path, true, true}, true);
}

void CStation::FollowWatch(IStationReport& report) {
    const auto now = std::chrono::steady_clock::now();
    for (const CDeviceWatch::Change& change : watch_.Poll()) {
        if (change.present) {
            goneSince_.erase(change.path);
            AddWatched(change.path, report);
        } else if (Watched(change.path)) {
            // emplace keeps the first time if the device is told gone again, so repeated news does
            // not put off the removal. If the device is back before kGoneForGood has passed, its
            // time is erased above and its running port simply goes on.
            goneSince_.emplace(change.path, now);
        }
    }
    for (auto it = goneSince_.begin(); it != goneSince_.end();) {
        if (now - it->second < kGoneForGood) {
            ++it;
            continue;
        }
        if (CStationPort* port = LiveFor(it->first)) {
            port->Remove();
        }
        // erase gives the next element, which is why the loop header has no step.
        it = goneSince_.erase(it);
    }
}

// Gives the lowest number that no running port holds; those of ended ports are used again. 0 means
// that none is free.
int CStation::FreeComNumber() const {
    std::set<int> used;
    for (const Entry& entry : entries_) {
        if (!entry.port->Ended()) {
            used.insert(entry.resolved.comNumber);
        }
    }
    for (int number = kLowestComNumber; number <= kHighestComNumber; ++number) {
        if (used.count(number) == 0) {
            return number;
        }
    }
    return 0;
}

// Passes over ended ports, since a device that came back has an older entry too. The entry still
// owns the port returned.
CStationPort* CStation::LiveFor(const std::string& device) {
    for (Entry& entry : entries_) {
        if (entry.resolved.device == device && !entry.port->Ended()) {
            return entry.port.get();
        }
    }
    return nullptr;
}

// The first entry for the device decides. Start adds named ports first, so a named device is not
// treated as watched and its absence starts no removal.
bool CStation::Watched(const std::string& device) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.resolved.device == device;
    });
    return it != entries_.end() && it->watched;
}

bool CStation::Named(const std::string& device) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.resolved.device == device && !entry.watched;
    });
}

// One failed or interrupted receiver, or one error, on any port is enough for false; an empty list
// counts as success.
bool StationSucceeded(const std::vector<StationPortStatus>& totals) {
    return std::none_of(totals.begin(), totals.end(), [](const StationPortStatus& port) {
        return port.failed > 0 || port.interrupted > 0 || !port.openFailure.empty() ||
               !port.logError.empty();
    });
}

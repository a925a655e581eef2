#include "station/StationPort.h"

#include <utility>
#include <variant>

#include "portrun/ImageHashes.h"
#include "portrun/OpenFailure.h"
#include "portrun/RunWords.h"
#include "portrun/UtcTime.h"
#include "update/session/EventVisit.h"

namespace {

SessionOptions OptionsFor(const ResolvedPort& port, const StationOptions& station) {
    SessionOptions options;
    // The session opens exactly the port it was given.
    options.portMap.SetConfigured({{port.comNumber, port.device}});
    options.portNumber = port.comNumber;
    options.probePorts = false;
    options.connectAtStart = true;
    // No bound on the probing: a station waits for the next receiver as long as it runs.
    options.boardCodeWait = std::chrono::milliseconds(0);
    options.blockAckWait = station.blockAckWait;
    options.completionWait = station.completionWait;
    options.reopenVanishedDevice = true;
    options.awaitAbsentDevice = true;
    options.dropRepliesBeforeFrameWhole = true;
    options.expectedBoards = station.expectedBoards;
    options.images = station.images;
    return options;
}

}  // namespace

CStationPort::CStationPort(const ResolvedPort& port, const StationOptions& options,
                           CStationLog& log, std::string host, std::uint64_t receiversBefore,
                           std::function<void()> changed)
    : comNumber_(port.comNumber),
      device_(port.device),
      naming_(NamingOf(port)),
      images_(*options.images),
      log_(log),
      host_(std::move(host)),
      options_(options),
      changed_(std::move(changed)),
      session_(*this, OptionsFor(port, options)) {
    if (log_.IsOpen() && !options.resultHook.empty()) {
        hook_ = std::make_unique<CResultHook>(
            options.resultHook, options.resultHookWait,
            [this](std::uint64_t receiver, const std::string& failure) {
                OnHookFailed(receiver, failure);
            });
    }
    status_.port = port.name;
    status_.device = port.device;
    status_.receiver = receiversBefore;
    status_.update.port = port.name;
    status_.update.device = port.device;
    status_.update.completionWait = options.completionWait;
    status_.update.expectedBoards = options.expectedBoards;
}

CStationPort::~CStationPort() {
    Stop();
    Join();
}

bool CStationPort::Start() {
    {
        std::lock_guard hold(mutex_);
        Push(StationEventKind::Connecting);
    }
    if (session_.Start()) {
        return true;
    }
    std::lock_guard hold(mutex_);
    status_.openFailure = "no thread could be started for the port; run again with fewer ports.";
    status_.phase = StationPhase::Stopped;
    Push(StationEventKind::OpenFailed);
    ended_ = true;
    return false;
}

void CStationPort::Stop() {
    session_.Stop();
}

void CStationPort::Remove() {
    {
        std::lock_guard hold(mutex_);
        status_.removed = true;
        if (updateRunning_ && status_.phase == StationPhase::Updating) {
            // The transfer ends on the lost device by itself, and is recorded as such.
            removePending_ = true;
            return;
        }
        Push(StationEventKind::Removed);
    }
    session_.Stop();
}

void CStationPort::Join() {
    session_.Join();
    // The last records' runs end too (each bounded by its wait).
    if (hook_) {
        hook_->Join();
    }
}

void CStationPort::OnHookFailed(std::uint64_t receiver, const std::string& failure) {
    {
        std::lock_guard hold(mutex_);
        status_.hookFailure = "receiver " + std::to_string(receiver) + ": " +
                              options_.resultHook.front() + " " + failure;
        // Failures that come before the next record are all noted in it.
        hookNote_ += (hookNote_.empty() ? "" : "; ") + status_.hookFailure;
        ++status_.hookFailures;
        Push(StationEventKind::HookFailed);
    }
    changed_();
}

std::vector<CStationPort::Event> CStationPort::TakeEvents() {
    std::lock_guard hold(mutex_);
    std::vector<Event> taken(events_.begin(), events_.end());
    events_.clear();
    return taken;
}

StationPortStatus CStationPort::Snapshot() const {
    std::lock_guard hold(mutex_);
    StationPortStatus status = status_;
    Refresh(status.update, Clock::now());
    return status;
}

bool CStationPort::Ended() const {
    std::lock_guard hold(mutex_);
    return ended_;
}

void CStationPort::Refresh(PortRunStatus& update, Clock::time_point now) const {
    const bool over = update.phase == PortPhase::Completed || update.phase == PortPhase::Failed;
    const bool answered = update.identity.has_value() || !update.boardCode.empty();
    const Clock::time_point end = over ? finished_ : now;
    update.seconds = answered ? std::chrono::duration<double>(end - answered_).count() : 0.0;
    update.transferSeconds =
        update.block > 0 ? std::chrono::duration<double>(end - firstBlock_).count() : 0.0;
}

void CStationPort::Push(StationEventKind kind, bool newTenth) {
    news_ = news_ || kind != StationEventKind::Progress;
    Event event{kind, status_, newTenth, std::chrono::system_clock::now()};
    Refresh(event.status.update, Clock::now());
    if (kind == StationEventKind::Progress && !events_.empty() &&
        events_.back().kind == StationEventKind::Progress && !events_.back().newTenth) {
        events_.back() = std::move(event);
        return;
    }
    events_.push_back(std::move(event));
}

void CStationPort::PostUpdate() {
    updateWanted_ = false;
    updatePosted_ = true;
    session_.Update();
    // Update is refused while the device is away; the sync tells us it was not taken.
    session_.Sync(++syncToken_);
}

std::string CStationPort::Conclude(const session::UpdateFinished& finished) {
    PortRunStatus& update = status_.update;
    finished_ = Clock::now();
    if (!finished.boardCode.empty()) {
        update.boardCode = finished.boardCode;
    }
    update.block = finished.block;
    update.address = finished.address;
    update.waited = finished.waited;
    update.speedFailure = finished.detail;
    words_ = {finished.reply, finished.banner};
    const FailureReason reason = FailureReasonOf(finished);
    update.reason = reason;
    update.phase = reason == FailureReason::None ? PortPhase::Completed : PortPhase::Failed;
    // Probing that a stop ended heard no receiver: nothing to count or record.
    if (update.boardCode.empty() && !update.identity) {
        return {};
    }
    return CountAndRecord(reason);
}

std::string CStationPort::RecordUnconfirmed(const std::string& boardCode) {
    finished_ = Clock::now();
    answered_ = finished_;
    ++status_.receiver;
    status_.update = PortRunStatus{};
    status_.update.port = status_.port;
    status_.update.device = status_.device;
    status_.update.boardCode = boardCode;
    status_.update.phase = PortPhase::Failed;
    status_.update.reason = FailureReason::ReceiverUnconfirmed;
    words_ = {};
    return CountAndRecord(FailureReason::ReceiverUnconfirmed);
}

std::string CStationPort::CountAndRecord(FailureReason reason) {
    PortRunStatus& update = status_.update;
    StationBoardTally& tally = status_.boards[update.boardCode];
    // A receiver that got no image leaves the board's image as an earlier one found it.
    if (update.identity) {
        tally.image = ImageName(update);
    } else if (tally.image.empty()) {
        tally.image = "-";
    }
    if (reason == FailureReason::None) {
        ++status_.completed;
        ++tally.completed;
    } else if (reason == FailureReason::Interrupted) {
        ++status_.interrupted;
        ++tally.interrupted;
    } else {
        ++status_.failed;
        ++tally.failed;
    }
    StationPortStatus snapshot = status_;
    Refresh(snapshot.update, finished_);
    status_.last = snapshot.update;
    if (!log_.IsOpen()) {
        return {};
    }
    StationRecord record;
    record.time = UtcTimestamp();
    record.host = host_;
    record.toolVersion = options_.toolVersion;
    record.toolCommit = options_.toolCommit;
    record.port = status_.port;
    record.receiver = status_.receiver;
    record.device = identity_;
    record.words = words_;
    record.tags = options_.tags;
    record.update = snapshot.update;
    record.seconds = snapshot.update.seconds;
    // Noted once: in this record, the port's next after the run that failed.
    record.hookFailure = std::exchange(hookNote_, {});
    return FormatStationRecord(record);
}

void CStationPort::OnSessionEvent(const SessionEvent& event) {
    bool stop = false;
    bool awaitDeparture = false;
    int boxToClose = 0;
    std::string record;
    std::uint64_t recordReceiver = 0;
    std::optional<OpenFailureText> openFailure;
    std::optional<StationDeviceIdentity> identity;
    // Explaining a failed open and naming a device read sysfs: done before the lock is taken.
    if (const auto* failed = std::get_if<session::ConnectFailed>(&event)) {
        openFailure =
            DescribeOpenFailure(failed->open, comNumber_, device_, naming_, SystemView::Real());
    } else if (const auto* connected = std::get_if<session::Connected>(&event)) {
        identity = IdentifyDevice(connected->device.empty() ? device_ : connected->device);
    }
    bool news = false;
    {
        std::lock_guard hold(mutex_);
        const session::Overloaded handle{
            [&](const session::Connected&) {
                connected_ = true;
                identity_ = *identity;
                if (!updateRunning_ && status_.phase != StationPhase::SwitchOff) {
                    status_.phase = StationPhase::Waiting;
                }
                if (updateWanted_ && !updatePosted_ && !updateRunning_) {
                    PostUpdate();
                }
            },
            [&](const session::ConnectFailed&) {
                status_.openFailure = openFailure->text;
                status_.phase = StationPhase::Stopped;
                Push(StationEventKind::OpenFailed);
                stop = true;
            },
            [&](const session::Disconnected&) { connected_ = false; },
            [&](const session::DeviceAwaited&) {
                if (!updateRunning_ && status_.phase != StationPhase::SwitchOff) {
                    status_.phase = StationPhase::AwaitingDevice;
                }
                Push(StationEventKind::AwaitingDevice);
            },
            [&](const session::SyncReached& e) {
                if (e.token == syncToken_ && updatePosted_) {
                    // Refused: the device went away before Update was taken.
                    updatePosted_ = false;
                    updateWanted_ = true;
                }
            },
            [&](const session::UpdateStarted&) {
                updatePosted_ = false;
                updateRunning_ = true;
                ++status_.receiver;
                tenths_.Reset();
                PortRunStatus fresh;
                fresh.completionWait = status_.update.completionWait;
                fresh.expectedBoards = std::move(status_.update.expectedBoards);
                status_.update = std::move(fresh);
                status_.update.port = status_.port;
                status_.update.device = status_.device;
                status_.update.phase = PortPhase::Probing;
                status_.phase = StationPhase::Waiting;
                Push(StationEventKind::Probing);
            },
            [&](const session::UpdateIdentified& e) {
                answered_ = Clock::now();
                status_.update.identity = e.identity;
                status_.update.boardCode = e.identity.boardCode;
                NoteImageDigests(status_.update, images_);
                status_.update.phase = PortPhase::Transferring;
                status_.phase = StationPhase::Updating;
                Push(StationEventKind::Identified);
            },
            [&](const session::BlockSent& e) {
                if (e.block == 1) {
                    firstBlock_ = Clock::now();
                }
                status_.update.block = e.block;
                status_.update.address = e.address;
                Push(StationEventKind::Progress, tenths_.Reached(e.block, e.blocks));
            },
            [&](const session::MessageBoxShown& e) { boxToClose = e.id; },
            [&](const session::UpdateFinished& e) {
                updateRunning_ = false;
                if (status_.update.boardCode.empty() && !e.boardCode.empty()) {
                    // A refused code: the receiver answered now.
                    answered_ = Clock::now();
                }
                record = Conclude(e);
                const bool heard = !status_.update.boardCode.empty();
                if (heard) {
                    Push(status_.update.phase == PortPhase::Completed ? StationEventKind::Completed
                                                                      : StationEventKind::Failed);
                }
                if (e.result == session::UpdateResult::Interrupted) {
                    status_.phase = StationPhase::Stopped;
                } else if (removePending_) {
                    Push(StationEventKind::Removed);
                    status_.phase = StationPhase::Stopped;
                    stop = true;
                } else {
                    status_.phase = StationPhase::SwitchOff;
                    awaitDeparture = true;
                }
            },
            [&](const session::ReceiverUnconfirmed& e) {
                record = RecordUnconfirmed(e.boardCode);
                Push(StationEventKind::Failed);
            },
            [&](const session::ReceiverGone&) {
                status_.phase = connected_ ? StationPhase::Waiting : StationPhase::AwaitingDevice;
                Push(StationEventKind::ReceiverGone);
                updateWanted_ = true;
                if (connected_ && !updatePosted_ && !updateRunning_) {
                    PostUpdate();
                }
            },
            [&](const session::SessionEnded&) {
                status_.phase = StationPhase::Stopped;
                ended_ = true;
            },
            session::IgnoreOtherKinds{}};
        std::visit(handle, event);
        recordReceiver = status_.receiver;
        news = std::exchange(news_, false) || ended_;
    }
    if (!record.empty()) {
        // On the disk before the port takes its next receiver.
        std::string error = log_.Append(record);
        if (error.empty() && hook_) {
            hook_->Run(recordReceiver, record);
        }
        if (!error.empty()) {
            std::lock_guard hold(mutex_);
            status_.logError = std::move(error);
            status_.phase = StationPhase::Stopped;
            Push(StationEventKind::LogFailed);
            awaitDeparture = false;
            stop = true;
            news = true;
        }
    }
    if (boxToClose != 0) {
        session_.BoxClosed(boxToClose);
    }
    if (awaitDeparture) {
        session_.AwaitDeparture();
    }
    if (stop) {
        session_.Stop();
    }
    if (news) {
        changed_();
    }
}

/*
 * Runs one port from receiver to receiver. Session events arrive in OnSessionEvent, which brings
 * the driver, the status and the flags up to date under mutex_ and leaves the writing of a record
 * until the lock is released. An update that ends goes through Conclude (or RecordUnconfirmed) and
 * Recorded, which make its record, then through Settle, which writes it, counts it and tells its
 * event. Only after that is the receiver's departure awaited, and ReceiverGone leads to the next
 * PostUpdate. The main thread follows the port through the queued events and Snapshot.
 */
#include "station/StationPort.h"

#include <optional>
#include <utility>
#include <variant>

#include "update/session/EventVisit.h"

namespace {

SessionOptions OptionsFor(const ResolvedPort& port, const StationOptions& station) {
    SessionOptions options = PortSessionOptions(port, *station.images, station.blockAckWait,
                                                station.completionWait, station.expectedBoards);
    // No bound on the probing: a station waits for the next receiver as long as it runs.
    options.boardCodeWait = std::chrono::milliseconds(0);
    options.awaitAbsentDevice = true;
    return options;
}

}  // namespace

CStationPort::CStationPort(const ResolvedPort& port, const StationOptions& options,
                           CStationLog& log, std::string host, std::uint64_t receiversBefore,
                           std::function<void()> changed)
    : device_(port.device),
      options_(options),
      changed_(std::move(changed)),
      // A station's receiver that restarts its update is updated again, without a bound.
      driver_(port, *options.images, options.completionWait, options.expectedBoards, 0),
      recorder_(log, options, std::move(host), port.name,
                [this](std::uint64_t receiver, const std::string& failure) {
                    OnHookFailed(receiver, failure);
                }),
      session_(*this, OptionsFor(port, options)) {
    status_.port = port.name;
    status_.device = port.device;
    // UpdateStarted adds one before a number is used: with 4 receivers before, the first one here
    // is number 5.
    status_.receiver = receiversBefore;
}

// Join waits for the session to end, so Stop has to come first.
CStationPort::~CStationPort() {
    Stop();
    Join();
}

bool CStationPort::Start() {
    {
        std::lock_guard hold(mutex_);
        // Queued before the session starts, so it comes ahead of whatever the session's thread
        // reports.
        Push(StationEventKind::Connecting);
    }
    if (session_.Start()) {
        return true;
    }
    std::lock_guard hold(mutex_);
    // The reason and the phase are set before the push, because the event takes a copy of the
    // status as it is then.
    status_.openFailure = SessionStartFailure(session_.StartError());
    status_.phase = StationPhase::Stopped;
    Push(StationEventKind::OpenFailed);
    // Set here as well as on SessionEnded, so that Ended() is true for a port that never got
    // going.
    ended_ = true;
    return false;
}

void CStationPort::Stop() {
    session_.Stop();
}

// Takes one of three ways. During a transfer it leaves a flag for UpdateFinished; while a record
// is being written it leaves one for Settle; otherwise, a port still probing included, it tells
// Removed and stops the session at once. The flags keep Removed behind the event of the update
// that was under way.
void CStationPort::Remove() {
    {
        std::lock_guard hold(mutex_);
        status_.removed = true;
        if (updateRunning_ && status_.phase == StationPhase::Updating) {
            // The transfer ends on the lost device by itself, and is recorded as such.
            removePending_ = true;
            return;
        }
        if (settling_) {
            removeAfterSettle_ = true;
            return;
        }
        Push(StationEventKind::Removed);
    }
    // Called with the lock released, as the session's thread takes the same lock in
    // OnSessionEvent.
    session_.Stop();
}

void CStationPort::Join() {
    // The order matters: once the session has ended no more records are made, and once the
    // recorder's runs have ended no more failures come in, so the note taken next is complete.
    session_.Join();
    recorder_.Join();
    Record note;
    {
        std::lock_guard hold(mutex_);
        note = recorder_.HookFailureNote();
    }
    // Place 0 means there is nothing left to note.
    if (note.place == 0) {
        return;
    }
    if (std::string error = recorder_.WriteNote(note); !error.empty()) {
        {
            std::lock_guard hold(mutex_);
            status_.logError = std::move(error);
            Push(StationEventKind::LogFailed);
        }
        changed_();
    }
}

void CStationPort::OnHookFailed(std::uint64_t receiver, const std::string& failure) {
    {
        // Recorded and Join also reach the recorder's noted failures under this lock, so a failure
        // arriving from the hook's thread cannot cut into the making of a record.
        std::lock_guard hold(mutex_);
        status_.hookFailure = "receiver " + std::to_string(receiver) + ": " +
                              options_.resultHook.front() + " " + failure;
        recorder_.NoteHookFailure(status_.hookFailure);
        ++status_.hookFailures;
        Push(StationEventKind::HookFailed);
    }
    // Called after the lock is released: a callback that asks for Snapshot or TakeEvents would
    // otherwise block on a mutex its own thread holds.
    changed_();
}

std::vector<CStationPort::Event> CStationPort::TakeEvents() {
    std::lock_guard hold(mutex_);
    return events_.Take();
}

StationPortStatus CStationPort::Snapshot() const {
    std::lock_guard hold(mutex_);
    // Composed as of now, so the seconds of a running update are current even when no event has
    // come since.
    return Compose(Clock::now());
}

bool CStationPort::Ended() const {
    std::lock_guard hold(mutex_);
    return ended_;
}

// The caller holds mutex_. The update is filled in on the copy; status_.update itself is not kept
// current, so read it through here.
StationPortStatus CStationPort::Compose(Clock::time_point now) const {
    StationPortStatus status = status_;
    status.update = driver_.Status();
    driver_.Refresh(status.update, now);
    return status;
}

CStationPort::Event CStationPort::EventOf(StationEventKind kind, bool newTenth,
                                          std::uint64_t recordPlace) const {
    return Event{kind, Compose(Clock::now()), newTenth, std::chrono::system_clock::now(),
                 recordPlace};
}

void CStationPort::Push(StationEventKind kind, bool newTenth, std::uint64_t recordPlace) {
    // Progress is marked as such for the queue, since progress alone is not news that calls
    // `changed`.
    events_.Push(EventOf(kind, newTenth, recordPlace), kind == StationEventKind::Progress);
}

// The caller holds mutex_. The sync is posted behind Update and tells whether it was taken. If
// token 1 comes back while updatePosted_ is still true, no UpdateStarted came before it, so the
// update is wanted again and the next Connected posts it.
void CStationPort::PostUpdate() {
    updateWanted_ = false;
    updatePosted_ = true;
    session_.Update();
    // Update is refused while the device is away; the sync tells us it was not taken.
    session_.Sync(++syncToken_);
}

CStationPort::Outcome CStationPort::Conclude(const session::UpdateFinished& finished) {
    // Kept until Recorded moves them into the record.
    words_ = {finished.reply, finished.banner};
    const FailureReason reason = driver_.Finished(finished);
    // Probing that a stop ended heard no receiver: nothing to count or record.
    if (driver_.Status().boardCode.empty() && !driver_.Status().identity) {
        // The default Outcome has `counted` false and place 0, so neither a record nor a count
        // follows from it.
        return {};
    }
    return Recorded(reason);
}

CStationPort::Outcome CStationPort::RecordUnconfirmed(const std::string& boardCode) {
    // The unseen receiver takes a number of its own: after receiver 7 it is recorded as 8.
    ++status_.receiver;
    driver_.Renew();
    driver_.Status().boardCode = boardCode;
    driver_.Fail(FailureReason::ReceiverUnconfirmed);
    // The clock starts at the moment of the failure, so the record shows no time spent updating.
    driver_.StartClock(driver_.FinishedAt());
    // Nothing was heard from this receiver, so no words may be carried over from another.
    words_ = {};
    return Recorded(FailureReason::ReceiverUnconfirmed);
}

CStationPort::Outcome CStationPort::Recorded(FailureReason reason) {
    // Composed as of the end of the update and not as of now, so the seconds stay those of the
    // update itself.
    const StationPortStatus snapshot = Compose(driver_.FinishedAt());
    status_.last = snapshot.update;
    // The record is only made here, under the lock; Settle puts it on the disk. The exchange
    // leaves words_ empty for the next receiver.
    return {recorder_.Record(status_.receiver, snapshot.update, std::exchange(words_, {})),
            status_.receiver, snapshot.update, reason, true};
}

// Called without the lock, which it takes only after the disk write, so Snapshot and TakeEvents
// need not wait for the disk. It may overrule the caller: a removal or a refused record clears
// awaitDeparture and sets stop.
bool CStationPort::Settle(const Outcome& outcome, std::optional<Event> told, bool removedAfter,
                          bool& awaitDeparture, bool& stop) {
    std::string error;
    if (outcome.record.place != 0) {
        // On the disk before the port takes its next receiver.
        error = recorder_.Write(outcome.receiver, outcome.record);
    }
    std::lock_guard hold(mutex_);
    // Cleared under the same lock hold that reads removeAfterSettle_ below, so a Remove either
    // leaves its flag in time or finds the port settled and acts by itself.
    settling_ = false;
    // Without a log nothing was written and `error` is empty, so the update still counts. `told`
    // holds an earlier copy of the status and is counted separately: with 4 completed before, both
    // end at 5.
    if (outcome.counted && error.empty()) {
        CountUpdate(status_, outcome.update, outcome.reason);
        if (told) {
            // Told as it was when the update ended, with the update counted in.
            CountUpdate(told->status, outcome.update, outcome.reason);
        }
    }
    if (told) {
        told->logRefused = !error.empty();
        events_.Push(std::move(*told), false);
    }
    if (removedAfter || std::exchange(removeAfterSettle_, false)) {
        Push(StationEventKind::Removed);
        status_.phase = StationPhase::Stopped;
        awaitDeparture = false;
        stop = true;
    }
    if (!error.empty()) {
        status_.logError = std::move(error);
        status_.phase = StationPhase::Stopped;
        Push(StationEventKind::LogFailed);
        awaitDeparture = false;
        stop = true;
    }
    return events_.TakeNews();
}

// Works in three steps: sysfs is read first, then the state changes under the lock, and last come
// the disk write and the session calls that the handlers asked for through boxToClose,
// awaitDeparture and stop.
void CStationPort::OnSessionEvent(const SessionEvent& event) {
    bool stop = false;
    bool awaitDeparture = false;
    std::optional<int> boxToClose;
    Outcome outcome;
    std::optional<Event> told;  // the outcome's event, told once its record is written
    bool removedAfter = false;  // Removed, told after it
    std::optional<StationDeviceIdentity> identity;
    // Explaining a failed open and naming a device read sysfs: done before the lock is taken.
    const std::optional<OpenFailureText> openFailure = driver_.ExplainOpenFailure(event);
    if (const auto* connected = std::get_if<session::Connected>(&event)) {
        identity = IdentifyDevice(connected->device.empty() ? device_ : connected->device);
    }
    bool news = false;
    {
        std::lock_guard hold(mutex_);
        const session::Overloaded handle{
            [&](const session::Connected&) {
                connected_ = true;
                // `identity` is set whenever the event is Connected, by the check above the lock.
                recorder_.DeviceOpened(*identity);
                // A device that reopens in mid-update or while the port waits for the switch-off
                // must not make it look ready for a new receiver.
                if (!updateRunning_ && status_.phase != StationPhase::SwitchOff) {
                    status_.phase = StationPhase::Waiting;
                }
                // updateWanted_ starts out true, so the first Connected gives the first Update;
                // later ones give it only if one is still owed.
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
                // An older token answers an earlier Update and says nothing about the one posted
                // last.
                if (e.token == syncToken_ && updatePosted_) {
                    // Refused: the device went away before Update was taken.
                    updatePosted_ = false;
                    updateWanted_ = true;
                }
            },
            [&](const session::UpdateStarted&) {
                updatePosted_ = false;
                updateRunning_ = true;
                // The number is taken when probing starts, before a receiver has answered.
                ++status_.receiver;
                driver_.Renew();
                driver_.Started(std::chrono::milliseconds(0));
                status_.phase = StationPhase::Waiting;
                Push(StationEventKind::Probing);
            },
            [&](const session::UpdateIdentified& e) {
                // Started at the answer, so the time spent waiting for a receiver is not part of
                // the update's duration.
                driver_.StartClock(Clock::now());
                driver_.Identified(e);
                status_.phase = StationPhase::Updating;
                Push(StationEventKind::Identified);
            },
            [&](const session::BlockSent& e) {
                Push(StationEventKind::Progress, driver_.BlockSent(e));
            },
            [&](const session::EngineReported& e) { boxToClose = e.acknowledgeId; },
            [&](const session::UpdateFinished& e) {
                updateRunning_ = false;
                if (!driver_.ClockStarted() && !e.boardCode.empty()) {
                    // A refused code: the receiver answered now.
                    driver_.StartClock(Clock::now());
                }
                outcome = Conclude(e);
                if (!driver_.Status().boardCode.empty()) {
                    // Built before the phase changes below, so the event shows the port as the
                    // update left it.
                    told = EventOf(driver_.Status().phase == PortPhase::Completed
                                       ? StationEventKind::Completed
                                       : StationEventKind::Failed,
                                   false, outcome.record.place);
                }
                if (e.result == UpdateOutcome::Interrupted) {
                    status_.phase = StationPhase::Stopped;
                } else if (removePending_) {
                    removedAfter = true;
                    status_.phase = StationPhase::Stopped;
                    stop = true;
                } else {
                    status_.phase = StationPhase::SwitchOff;
                    // Only noted here: the departure is awaited after Settle, when the record is
                    // on the disk.
                    awaitDeparture = true;
                }
            },
            [&](const session::ReceiverUnconfirmed& e) {
                outcome = RecordUnconfirmed(e.boardCode);
                told = EventOf(StationEventKind::Failed, false, outcome.record.place);
            },
            [&](const session::ReceiverGone&) {
                // With the device away, updateWanted_ stays set and Connected posts the Update
                // when it returns.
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
        // Set before the lock is released, so a Remove arriving ahead of Settle is already held
        // back.
        settling_ = outcome.counted || told.has_value();
        // SessionEnded queues no event, so ended_ has to count as news by itself.
        news = events_.TakeNews() || ended_;
    }
    if (outcome.counted || told || removedAfter) {
        // Settle stands on the left of || so that it runs even when there is news already.
        news = Settle(outcome, std::move(told), removedAfter, awaitDeparture, stop) || news;
    }
    if (boxToClose) {
        session_.BoxClosed(*boxToClose);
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

#include "update/session/UpdateSession.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "serial/DeviceError.h"
#include "update/EngineTexts.h"

namespace {

using namespace session;

// The loop sleeps at most this long when nothing is due, so that a lost wake-up could never
// hold it for ever.
constexpr std::chrono::milliseconds kLongestSleep{1000};

UpdateResult ResultOf(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::Completed:
            return UpdateResult::Completed;
        case UpdateOutcome::UnknownBoard:
            return UpdateResult::UnknownBoard;
        case UpdateOutcome::MissingResource:
            return UpdateResult::MissingResource;
        case UpdateOutcome::SpeedFixed:
            return UpdateResult::SpeedFixed;
    }
    return UpdateResult::Completed;
}

}  // namespace

CUpdateSession::CUpdateSession(ISessionListener& listener, SessionOptions options,
                               SerialLinkFactory makeSerialPort)
    : listener_(listener),
      options_(std::move(options)),
      wakeDescriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      startError_(wakeDescriptor_ < 0 ? errno : 0),
      boxes_([this](const SessionEvent& event) { listener_.OnSessionEvent(event); }),
      frame_(*this, *this, std::move(makeSerialPort)),
      view_(frame_, *this) {
    frame_.SetActiveView(&view_);
    frame_.SetFrameScheduler(this);
    frame_.SetReading(options_.readOnSessionThread ? CSerialPort::Reading::OwnerThread
                                                   : CSerialPort::Reading::ReaderThread);
    frame_.SetDropEarlyReplies(options_.dropRepliesBeforeFrameWhole);
}

CUpdateSession::~CUpdateSession() {
    Stop();
    Join();
    if (wakeDescriptor_ >= 0) {
        close(wakeDescriptor_);
    }
}

bool CUpdateSession::Start() {
    if (thread_.joinable() || wakeDescriptor_ < 0) {
        return false;
    }
    try {
        thread_ = std::thread(&CUpdateSession::Run, this);
    } catch (const std::system_error& error) {
        startError_ = error.code().value() != 0 ? error.code().value() : EAGAIN;
        return false;
    }
    return true;
}

void CUpdateSession::Link() {
    Post({CommandKind::Link});
}
void CUpdateSession::BreakConnection() {
    Post({CommandKind::BreakConnection});
}
void CUpdateSession::SetPortNumber(std::int32_t portNumber) {
    Post({CommandKind::SetPortNumber, portNumber});
}
void CUpdateSession::Update() {
    Post({CommandKind::Update});
}
void CUpdateSession::AwaitDeparture() {
    Post({CommandKind::AwaitDeparture});
}
void CUpdateSession::BoxClosed(int boxId) {
    Post({CommandKind::BoxClosed, boxId});
}
void CUpdateSession::Sync(std::uint64_t token) {
    Post({CommandKind::Sync, static_cast<std::int64_t>(token)});
}
void CUpdateSession::Stop() {
    Post({CommandKind::Stop});
}

void CUpdateSession::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CUpdateSession::Post(Command command) {
    {
        std::lock_guard hold(commandsMutex_);
        commands_.push_back(command);
    }
    Wake();
}

void CUpdateSession::Wake() {
    const std::uint64_t one = 1;
    // A full counter (never in practice) still wakes the loop: it is readable.
    [[maybe_unused]] const ssize_t written = write(wakeDescriptor_, &one, sizeof one);
}

// ---- The loop ----

void CUpdateSession::Run() {
    threadId_.store(std::this_thread::get_id());
    frame_.Initialise(options_.monitorPortSetting, options_.probePorts);
    if (options_.portNumber) {
        frame_.SetPortNumber(*options_.portNumber);
    }
    Emit(PortsFound{frame_.PortNames(), frame_.PortNumber(), frame_.UnavailablePorts()});
    if (options_.connectAtStart) {
        Connect();
    }
    while (!stopping_) {
        WaitForWork();
        if (!RunCommands()) {
            break;
        }
        PullDeviceInput(std::exchange(deviceEvents_, 0));
        CheckWriteFailure();
        SendDueFrame();
        if (writeHeld_) {
            DiscardHeldInput();
        } else if (!Holding()) {
            // Bytes before the news of the device's end: they arrived first.
            TakeInput();
        }
        if (!Holding()) {
            if (deviceLostPosted_.exchange(false)) {
                HandleDeviceLost();
            }
            RunDueTick();
            RunDepartureWatch();
        }
        if (reopenDue_ && Clock::now() >= *reopenDue_) {
            TryReopen();
        }
        CheckBoundedWait();
        FlushHeldDelete();
    }
    Finish();
}

void CUpdateSession::WaitForWork() {
    const ISerialLink* port = frame_.SerialPort();
    NoteCaughtUp(port);
    const Clock::time_point now = Clock::now();
    Clock::time_point wakeUp = now + kLongestSleep;
    if (boxes_.Open()) {
        // Only a command (the box closed, stop) can end the hold.
    } else if (FrameWaiting()) {
        wakeUp = std::min(wakeUp, frameDue_);
    } else {
        // Commands that waited behind a frame are due now that it has gone.
        std::lock_guard hold(commandsMutex_);
        if (!commands_.empty()) {
            wakeUp = now;
        }
    }
    if (!Holding()) {
        if (bytesPosted_.load() || deviceLostPosted_.load() || frame_.HasPendingBytes()) {
            wakeUp = now;
        }
        if (probePeriod_) {
            wakeUp = std::min(wakeUp, probeDue_);
        }
        if (departing_) {
            wakeUp = std::min({wakeUp, departureProbeDue_, lastHeard_ + kDepartureSilence});
        }
    }
    if (reopenDue_) {
        wakeUp = std::min(wakeUp, *reopenDue_);
    }
    if (awaited_ != Awaited::Nothing && !boxes_.Open()) {
        wakeUp = std::min(wakeUp, awaitedDue_);
    }
    // The device is watched only while its bytes may be fed: during a frame's pause or while a
    // box is open they stay queued in the driver.
    // While a frame is still being written, the loop wakes when the writer is done with it.
    const int device = port != nullptr && !Holding() ? port->InputDescriptor() : -1;
    const int writeDone = port != nullptr && PortWriting() ? port->WriteDoneDescriptor() : -1;
    pollfd entries[3] = {{wakeDescriptor_, POLLIN, 0}, {device, POLLIN, 0}, {writeDone, POLLIN, 0}};
    const nfds_t count = writeDone >= 0 ? 3 : device >= 0 ? 2 : 1;
    const auto wait = std::max<std::int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(wakeUp - now).count());
    int ready = 0;
    do {
        ready = poll(entries, count, static_cast<int>(wait));
    } while (ready < 0 && errno == EINTR);
    // A negative descriptor is skipped by poll and reports nothing.
    deviceEvents_ = ready > 0 && count >= 2 ? entries[1].revents : 0;
    if (ready > 0 && entries[0].revents != 0) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &wakes, sizeof wakes);
    }
}

void CUpdateSession::PullDeviceInput(short revents) {
    if (revents == 0 || Holding()) {
        return;
    }
    if (ISerialLink* port = frame_.SerialPort()) {
        port->PullInput((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
    }
}

bool CUpdateSession::RunCommands() {
    for (;;) {
        Command command;
        {
            std::lock_guard hold(commandsMutex_);
            if (commands_.empty()) {
                return true;
            }
            // While a frame waits out its pause the engine is, as far as the line can tell,
            // still inside the step that sends it: the operator's commands come after it. Stop
            // and a closed box (which may be what the frame waits for) go ahead of them.
            auto next = commands_.begin();
            if (FrameWaiting()) {
                next = std::find_if(commands_.begin(), commands_.end(), [](const Command& c) {
                    return c.kind == CommandKind::Stop || c.kind == CommandKind::BoxClosed;
                });
                if (next == commands_.end()) {
                    return true;
                }
            }
            command = *next;
            commands_.erase(next);
        }
        switch (command.kind) {
            case CommandKind::Link:
                if (frame_.OnUpdateLink()) {
                    Connect();
                }
                break;
            case CommandKind::BreakConnection:
                BreakConnectionNow();
                break;
            case CommandKind::SetPortNumber:
                if (frame_.OnUpdateSetup()) {
                    frame_.SetPortNumber(static_cast<std::int32_t>(command.value));
                    Emit(PortNumberSet{frame_.PortNumber()});
                }
                break;
            case CommandKind::Update:
                if (writeHeld_ && frame_.IsConnected()) {
                    // The operator starts afresh: the receiver is probed from the beginning.
                    frame_.SerialPort()->ClearWriteFailure();
                    writeHeld_ = false;
                }
                view_.OnFirmwareUpdate();
                break;
            case CommandKind::AwaitDeparture:
                StartDepartureWatch();
                break;
            case CommandKind::BoxClosed:
                CloseBox(static_cast<int>(command.value));
                break;
            case CommandKind::Sync:
                Emit(SyncReached{static_cast<std::uint64_t>(command.value)});
                break;
            case CommandKind::Stop:
                stopping_ = true;
                return false;
        }
        FlushHeldDelete();
    }
}

void CUpdateSession::Connect() {
    frame_.ConnectPort();
    if (frame_.IsConnected()) {
        Emit(Connected{frame_.PortNumber(), frame_.LastOpen().device});
    } else if (options_.reopenVanishedDevice && options_.awaitAbsentDevice &&
               DeviceAbsent(frame_.LastOpen())) {
        AwaitDevice();
    } else {
        Emit(ConnectFailed{frame_.PortNumber(), frame_.LastOpen()});
    }
}

bool CUpdateSession::DeviceAbsent(const SerialOpenResult& open) const {
    // Only a device that is not there is waited for at start: one that is there but refused
    // (permissions, another program) is the operator's to fix, and ConnectFailed says how.
    switch (open.openError) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return true;
        default:
            return false;
    }
}

void CUpdateSession::AwaitDevice() {
    reopenDue_ = Clock::now() + kReopenPeriod;
    Emit(DeviceAwaited{frame_.PortNumber(), frame_.LastOpen().device});
}

void CUpdateSession::TryReopen() {
    reopenDue_.reset();
    if (frame_.IsConnected()) {
        return;
    }
    frame_.ConnectPort();
    if (!frame_.IsConnected()) {
        // Whatever stands in the way now (the device not back yet, or a USB device that udev
        // has not yet given its group), it is looked at again; only a stop or the update's own
        // wait ends the waiting.
        reopenDue_ = Clock::now() + kReopenPeriod;
        return;
    }
    Emit(Connected{frame_.PortNumber(), frame_.LastOpen().device, true});
}

void CUpdateSession::TakeInput() {
    if (departing_) {
        bytesPosted_.store(false);
        if (frame_.DiscardReceived() > 0) {
            lastHeard_ = Clock::now();
        }
        return;
    }
    if (bytesPosted_.exchange(false)) {
        frame_.OnCommReceived(0, bytesPort_.load());
    } else if (frame_.HasPendingBytes()) {
        frame_.FeedPendingBytes();
    }
}

void CUpdateSession::StartDepartureWatch() {
    if (updateRunning_) {
        return;
    }
    if (!frame_.IsConnected()) {
        // Already gone: its device vanished.
        Emit(ReceiverGone{true});
        return;
    }
    departing_ = true;
    lastHeard_ = Clock::now();
    departureProbeDue_ = lastHeard_;
}

void CUpdateSession::RunDepartureWatch() {
    if (!departing_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - lastHeard_ >= kDepartureSilence) {
        departing_ = false;
        Emit(ReceiverGone{false});
        return;
    }
    if (now >= departureProbeDue_) {
        departureProbeDue_ = now + CMainFrameState::kProbeTimerPeriod;
        frame_.OnTimer(CMainFrameState::kProbeTimerId);
    }
}

void CUpdateSession::BreakConnectionNow() {
    if (!frame_.OnUpdateBreakConnection()) {
        return;
    }
    const std::int32_t port = frame_.PortNumber();
    waitingFrames_.clear();
    frame_.OnBreakConnection();
    Emit(Disconnected{port, false});
}

void CUpdateSession::SendDueFrame() {
    while (!waitingFrames_.empty() && !boxes_.Open() && !PortWriting() &&
           Clock::now() >= frameDue_) {
        const CommandFrame frame = waitingFrames_.front().frame;
        waitingFrames_.pop_front();
        frame_.WriteFrame(frame);
        if (!waitingFrames_.empty()) {
            frameDue_ = Clock::now() + waitingFrames_.front().pause;
        }
    }
}

void CUpdateSession::CloseBox(int id) {
    const Clock::time_point openSince = boxes_.OpenSince();
    if (!boxes_.Close(id)) {
        return;
    }
    // The time the box was open belongs to the operator, not to the line: a frame's pause
    // starts again where it stood, and a bounded wait does not count it.
    const Clock::duration held = Clock::now() - openSince;
    frameDue_ += held;
    awaitedDue_ += held;
}

void CUpdateSession::NoteCaughtUp(const ISerialLink* port) {
    if (!boxes_.CatchingUp() || Holding() || frame_.HasPendingBytes() || bytesPosted_.load()) {
        return;
    }
    // Bytes still queued in the driver arrived while the box was open, or while the session
    // caught up on them.
    const int device = port != nullptr ? port->InputDescriptor() : -1;
    if (device >= 0) {
        pollfd entry{device, POLLIN, 0};
        if (poll(&entry, 1, 0) > 0 && entry.revents != 0) {
            return;
        }
    }
    boxes_.CaughtUp();
}

void CUpdateSession::HandleDeviceLost() {
    const std::int32_t port = lostPort_.load();
    if (!frame_.IsConnected() || port != frame_.PortNumber()) {
        return;
    }
    waitingFrames_.clear();
    const std::string& format = options_.connectionLostFormat.empty()
                                    ? std::string(kConnectionLostFormat)
                                    : options_.connectionLostFormat;
    frame_.OnDeviceLost(port, format);
    FlushHeldDelete();
    Emit(Disconnected{port, true});
    // Probing has nothing to lose: the receiver is being switched off and on.
    const bool probing = updateRunning_ && identity_.image == 0;
    if (updateRunning_ && !(probing && options_.reopenVanishedDevice)) {
        EndUpdate(Finished(UpdateResult::DeviceLost, awaited_, lastBlock_, lastAddress_));
    }
    if (departing_) {
        departing_ = false;
        Emit(ReceiverGone{true});
    }
    if (options_.reopenVanishedDevice) {
        AwaitDevice();
    }
}

bool CUpdateSession::PortWriting() const {
    const ISerialLink* port = frame_.SerialPort();
    return port != nullptr && port->WriteInProgress();
}

void CUpdateSession::CheckWriteFailure() {
    const ISerialLink* port = frame_.SerialPort();
    if (writeHeld_ || port == nullptr || port->WriteInProgress()) {
        return;
    }
    const std::optional<WriteFailure> failure = port->LastWriteFailure();
    if (!failure) {
        return;
    }
    if (ClassifyTransferError(failure->error) == TransferFault::DeviceGone) {
        // The write found the device gone: that is the news, told as the reader tells it.
        lostPort_.store(frame_.PortNumber());
        deviceLostPosted_.store(true);
        return;
    }
    writeHeld_ = true;
    waitingFrames_.clear();
    StopTimer(CMainFrameState::kProbeTimerId);
    DiscardHeldInput();
    const std::string format = options_.writeFailedFormat.empty() ? std::string(kWriteFailedFormat)
                                                                  : options_.writeFailedFormat;
    char line[256];
    std::snprintf(line, sizeof line, format.c_str(), frame_.PortNumber());
    AppendLine(line);
    SetCurrentLine(LineCount() - 1);
    if (updateRunning_) {
        UpdateFinished finished =
            Finished(UpdateResult::WriteFailed, awaited_, lastBlock_, lastAddress_);
        finished.writeFailure = failure;
        EndUpdate(finished);
    }
}

void CUpdateSession::DiscardHeldInput() {
    bytesPosted_.store(false);
    frame_.DiscardReceived();
}

std::uint32_t CUpdateSession::BlocksOnLine() const {
    const ISerialLink* port = frame_.SerialPort();
    const bool lastCut =
        port != nullptr && (port->WriteInProgress() || port->LastWriteFailure().has_value());
    return lastCut && lastBlock_ > 0 ? lastBlock_ - 1 : lastBlock_;
}

void CUpdateSession::RunDueTick() {
    if (!probePeriod_ || Clock::now() < probeDue_) {
        return;
    }
    // Like a window timer, a tick that fell due while the thread was busy is delivered once.
    probeDue_ = Clock::now() + *probePeriod_;
    Emit(ProbeTicked{});
    frame_.OnTimer(CMainFrameState::kProbeTimerId);
}

void CUpdateSession::CheckBoundedWait() {
    if (awaited_ == Awaited::Nothing || boxes_.Open() || Clock::now() < awaitedDue_) {
        return;
    }
    // Probing on would only make a stalled receiver's line busier.
    StopTimer(CMainFrameState::kProbeTimerId);
    // A device that vanished while probing and never came back is what the operator must hear.
    const UpdateResult result = awaited_ == Awaited::BoardCode && !frame_.IsConnected()
                                    ? UpdateResult::DeviceLost
                                    : UpdateResult::TimedOut;
    UpdateFinished finished = Finished(result, awaited_, lastBlock_, lastAddress_, awaitedBound_);
    finished.unfinishedReplyBytes = frame_.UnfinishedReplyBytes();
    EndUpdate(finished);
}

void CUpdateSession::Arm(Awaited awaited, std::chrono::milliseconds bound) {
    if (bound.count() <= 0) {
        awaited_ = Awaited::Nothing;
        return;
    }
    awaited_ = awaited;
    awaitedBound_ = bound;
    awaitedDue_ = Clock::now() + bound;
}

UpdateFinished CUpdateSession::Finished(UpdateResult result, Awaited awaited, std::uint32_t block,
                                        std::uint32_t address, std::chrono::milliseconds waited) {
    UpdateFinished finished;
    finished.result = result;
    finished.awaited = awaited;
    finished.block = block;
    finished.address = address;
    finished.waited = waited;
    return finished;
}

void CUpdateSession::EndUpdate(UpdateFinished finished) {
    // A code the catalogue refused never reached an identity; the view still holds it.
    const bool refusedCode = finished.result == UpdateResult::UnknownBoard ||
                             finished.result == UpdateResult::MissingResource ||
                             finished.result == UpdateResult::SpeedFixed;
    finished.boardCode = refusedCode ? view_.BoardCode() : identity_.boardCode;
    finished.blocksOnLine = BlocksOnLine();
    updateRunning_ = false;
    awaited_ = Awaited::Nothing;
    Emit(finished);
}

void CUpdateSession::Finish() {
    // What the engine reported behind an open box still reaches the front end; frames that
    // waited for it are never sent.
    boxes_.Release();
    if (updateRunning_) {
        EndUpdate(Finished(UpdateResult::Interrupted, awaited_, lastBlock_, lastAddress_));
    }
    if (frame_.IsConnected()) {
        const std::int32_t port = frame_.PortNumber();
        // The frame on its way goes out whole; nothing after it.
        frame_.SerialPort()->WaitUntilWritten(kStopWriteLimit);
        frame_.DisconnectPort();
        Emit(Disconnected{port, false});
    }
    Emit(SessionEnded{});
}

void CUpdateSession::Emit(SessionEvent event) {
    // A sync answers for the commands, which a box does not hold.
    if (std::holds_alternative<SyncReached>(event)) {
        listener_.OnSessionEvent(event);
        return;
    }
    boxes_.Emit(std::move(event));
}

// ---- The screen: every call becomes an event ----

void CUpdateSession::FlushHeldDelete() {
    if (heldDelete_) {
        const int index = *heldDelete_;
        heldDelete_.reset();
        Emit(LineDeleted{index});
    }
}

void CUpdateSession::AppendLine(const std::string& text) {
    if (heldDelete_) {
        // Delete the last line, append one: the line was replaced.
        const int index = *heldDelete_;
        heldDelete_.reset();
        ++lineCount_;
        Emit(LineReplaced{index, text});
        return;
    }
    ++lineCount_;
    Emit(LineAppended{text});
}

void CUpdateSession::DeleteLine(int index) {
    FlushHeldDelete();
    if (index < 0 || index >= lineCount_) {
        return;
    }
    --lineCount_;
    if (index == lineCount_) {
        heldDelete_ = index;
    } else {
        Emit(LineDeleted{index});
    }
}

void CUpdateSession::SetCurrentLine(int index) {
    FlushHeldDelete();
    Emit(CurrentLineSet{index});
}

void CUpdateSession::SetProgressRange(std::uint32_t maximum) {
    FlushHeldDelete();
    Emit(ProgressRangeSet{maximum});
}

void CUpdateSession::SetProgressPosition(std::uint32_t position) {
    FlushHeldDelete();
    Emit(ProgressPositionSet{position});
}

void CUpdateSession::ShowMessageBox(const std::string& text, const std::string& caption,
                                    BoxIcon icon) {
    FlushHeldDelete();
    if (!boxes_.ShouldShow(text, caption)) {
        return;
    }
    Emit(MessageBoxShown{++nextBoxId_, text, caption, icon});
}

void CUpdateSession::SetCaption(const std::string& text) {
    FlushHeldDelete();
    Emit(CaptionSet{text});
}

void CUpdateSession::StartTimer(int /*id*/, std::chrono::milliseconds period) {
    FlushHeldDelete();
    probePeriod_ = period;
    probeDue_ = Clock::now() + period;
    Emit(ProbeTimerChanged{true});
}

void CUpdateSession::StopTimer(int /*id*/) {
    FlushHeldDelete();
    if (probePeriod_) {
        probePeriod_.reset();
        Emit(ProbeTimerChanged{false});
    }
}

void CUpdateSession::OnUpdateStarted() {
    FlushHeldDelete();
    updateRunning_ = true;
    departing_ = false;
    lastBlock_ = 0;
    lastAddress_ = 0;
    identity_ = {};
    Arm(Awaited::BoardCode, options_.boardCodeWait);
    Emit(UpdateStarted{});
}

void CUpdateSession::OnUpdateIdentified(const UpdateIdentity& identity) {
    FlushHeldDelete();
    identity_ = identity;
    Emit(UpdateIdentified{identity});
}

void CUpdateSession::OnBlockSent(std::uint32_t block, std::uint32_t address) {
    lastBlock_ = block;
    lastAddress_ = address;
    if (updateRunning_) {
        Arm(Awaited::BlockAck, options_.blockAckWait);
    }
    Emit(BlockSent{block, identity_.blocks, address});
}

void CUpdateSession::OnAwaitingCompletion() {
    if (updateRunning_) {
        Arm(Awaited::Completion, options_.completionWait);
    }
}

void CUpdateSession::OnUpdateEnded(UpdateOutcome outcome) {
    FlushHeldDelete();
    if (updateRunning_) {
        EndUpdate(Finished(ResultOf(outcome), Awaited::Nothing, lastBlock_, lastAddress_));
    }
}

// ---- The serial reader's news ----

void CUpdateSession::PostCommReceived(std::uint32_t /*byteCount*/, std::int32_t portNumber) {
    bytesPort_.store(portNumber);
    // One wake-up covers every notification until the loop has taken the bytes; the session's
    // own thread (reading the device itself) needs none.
    if (!bytesPosted_.exchange(true) && threadId_.load() != std::this_thread::get_id()) {
        Wake();
    }
}

void CUpdateSession::PostDeviceLost(std::int32_t portNumber) {
    lostPort_.store(portNumber);
    deviceLostPosted_.store(true);
    if (threadId_.load() != std::this_thread::get_id()) {
        Wake();
    }
}

// ---- Frames after their pause ----

void CUpdateSession::SendAfter(std::chrono::milliseconds pause, const CommandFrame& frame) {
    if (waitingFrames_.empty()) {
        frameDue_ = Clock::now() + pause;
    }
    waitingFrames_.push_back({frame, pause});
}

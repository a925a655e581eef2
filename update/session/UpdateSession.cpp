#include "update/session/UpdateSession.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "serial/PortProbe.h"

namespace {

using namespace session;

// The loop sleeps at most this long when nothing is due, so that a lost wake-up could never
// hold it for ever.
constexpr std::chrono::milliseconds kLongestSleep{1000};

}  // namespace

CUpdateSession::CUpdateSession(ISessionListener& listener, SessionOptions options,
                               SerialLinkFactory makeSerialPort)
    : listener_(listener),
      options_(std::move(options)),
      startError_(commands_.CreateError()),
      boxes_([this](const SessionEvent& event) { listener_.OnSessionEvent(event); }),
      line_(makeSerialPort ? std::move(makeSerialPort) : RealSerialLinkFactory(options_.portMap),
            options_.dropRepliesBeforeFrameWhole, commands_.StopDescriptor()),
      departure_(boxes_, engine_, line_),
      connection_(options_, boxes_, engine_, line_, screen_, milestones_, departure_),
      screen_(boxes_),
      transcript_(screen_, {options_.connectionLostFormat, options_.writeFailedFormat}),
      milestones_(options_, boxes_, screen_, engine_, line_, departure_),
      route_(transcript_, milestones_),
      writeHold_(route_, screen_, milestones_, engine_, line_),
      engine_(route_, *this, *options_.images) {
    engine_.SetExpectedBoards(options_.expectedBoards);
    engine_.SetIdentifyOnly(options_.identifyOnly);
}

CUpdateSession::~CUpdateSession() {
    Stop();
    Join();
}

bool CUpdateSession::Start() {
    if (thread_.joinable() || commands_.WakeDescriptor() < 0) {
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
    commands_.Post({CommandKind::Link});
}
void CUpdateSession::BreakConnection() {
    commands_.Post({CommandKind::BreakConnection});
}
void CUpdateSession::SetPortNumber(std::int32_t portNumber) {
    commands_.Post({CommandKind::SetPortNumber, portNumber});
}
void CUpdateSession::Update() {
    commands_.Post({CommandKind::Update});
}
void CUpdateSession::AwaitDeparture() {
    commands_.Post({CommandKind::AwaitDeparture});
}
void CUpdateSession::BoxClosed(int boxId) {
    commands_.Post({CommandKind::BoxClosed, boxId});
}
void CUpdateSession::Sync(std::uint64_t token) {
    commands_.Post({CommandKind::Sync, static_cast<std::int64_t>(token)});
}
void CUpdateSession::Stop() {
    commands_.Post({CommandKind::Stop});
}

void CUpdateSession::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

// ---- The loop ----

void CUpdateSession::Run() {
    engine_.SetPortNumber(PortNumberFromSetting(options_.monitorPortSetting));
    PortProbeResult ports;
    if (options_.probePorts) {
        ports = ProbePortsWithReasons(options_.portMap);
    }
    if (options_.portNumber) {
        engine_.SetPortNumber(*options_.portNumber);
    }
    Emit(
        PortsFound{std::move(ports.portNames), engine_.PortNumber(), std::move(ports.unavailable)});
    if (options_.connectAtStart) {
        connection_.Connect();
    }
    while (!stopping_) {
        WaitForWork();
        if (!RunCommands()) {
            break;
        }
        PullDeviceInput(std::exchange(deviceEvents_, 0));
        NoteDeviceLoss();
        CheckWriteFailure();
        SendDueFrame();
        if (writeHold_.Held()) {
            DiscardHeldInput();
        } else if (!Holding()) {
            // Bytes before the news of the device's end: they arrived first.
            TakeInput();
        }
        if (!Holding()) {
            if (std::exchange(deviceLostPosted_, false)) {
                HandleDeviceLost();
            }
            RunDueTick();
            departure_.Run();
        }
        connection_.TryReopenWhenDue();
        milestones_.CheckBoundedWait();
        screen_.FlushHeldDelete();
    }
    Finish();
}

void CUpdateSession::WaitForWork() {
    // A speed change or a write since the last look may have found the device gone.
    NoteDeviceLoss();
    const ISerialLink* port = line_.Link();
    NoteCaughtUp(port);
    const Clock::time_point now = Clock::now();
    Clock::time_point wakeUp = now + kLongestSleep;
    if (boxes_.Open()) {
        // Only a command (the box closed, stop) can end the hold.
    } else if (FrameWaiting()) {
        wakeUp = std::min(wakeUp, frames_.Due());
    } else {
        // Commands that waited behind a frame are due now that it has gone.
        if (!commands_.Empty()) {
            wakeUp = now;
        }
    }
    if (!Holding()) {
        if (deviceLostPosted_ || line_.HasPendingBytes()) {
            wakeUp = now;
        }
        if (const auto probeDue = screen_.ProbeDue()) {
            wakeUp = std::min(wakeUp, *probeDue);
        }
        if (departure_.Running()) {
            wakeUp = std::min(wakeUp, departure_.NextDue());
        }
    }
    if (const auto reopenDue = connection_.ReopenDue()) {
        wakeUp = std::min(wakeUp, *reopenDue);
    }
    if (const auto waitDue = milestones_.WaitDue(); waitDue && !boxes_.Open()) {
        wakeUp = std::min(wakeUp, *waitDue);
    }
    // The device is watched only while its bytes may be fed: during a frame's pause or while a
    // box is open they stay queued in the driver.
    // While a frame is still being written, the loop wakes when the writer is done with it.
    const int device = port != nullptr && !Holding() ? port->InputDescriptor() : -1;
    const int writeDone = port != nullptr && PortWriting() ? port->WriteDoneDescriptor() : -1;
    pollfd entries[3] = {
        {commands_.WakeDescriptor(), POLLIN, 0}, {device, POLLIN, 0}, {writeDone, POLLIN, 0}};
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
        commands_.Drain();
    }
}

void CUpdateSession::PullDeviceInput(short revents) {
    if (revents == 0 || Holding()) {
        return;
    }
    line_.Pull((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
}

void CUpdateSession::NoteDeviceLoss() {
    if (line_.TakeDeviceLoss()) {
        deviceLostPosted_ = true;
    }
}

bool CUpdateSession::RunCommands() {
    for (;;) {
        const std::optional<Command> next = commands_.Next(FrameWaiting());
        if (!next) {
            return true;
        }
        const Command command = *next;
        switch (command.kind) {
            case CommandKind::Link:
                if (!engine_.IsConnected()) {
                    connection_.Connect();
                }
                break;
            case CommandKind::BreakConnection:
                BreakConnectionNow();
                break;
            case CommandKind::SetPortNumber:
                if (!engine_.IsConnected()) {
                    engine_.SetPortNumber(static_cast<std::int32_t>(command.value));
                    Emit(PortNumberSet{engine_.PortNumber()});
                }
                break;
            case CommandKind::Update:
                writeHold_.Release();
                engine_.Update();
                AnswerSpeedChange();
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
        screen_.FlushHeldDelete();
    }
}

void CUpdateSession::TakeInput() {
    if (departure_.Running()) {
        departure_.TakeInput();
        return;
    }
    FeedReplies();
}

void CUpdateSession::FeedReplies() {
    // A reply may make the engine ask for a frame after a pause, or raise a box; the bytes behind
    // that reply wait in the port until the frame is out or the box is closed, as they did when
    // the pause was slept and the box was modal.
    while (!Holding()) {
        const std::optional<ReplyMessage> reply = line_.NextReply();
        if (!reply) {
            return;
        }
        engine_.OnReply(*reply);
        AnswerSpeedChange();
    }
}

void CUpdateSession::StartDepartureWatch() {
    if (!milestones_.UpdateRunning()) {
        departure_.Start(milestones_.LastBoardCode());
    }
}

void CUpdateSession::BreakConnectionNow() {
    if (!engine_.IsConnected()) {
        return;
    }
    const std::int32_t port = engine_.PortNumber();
    frames_.Clear();
    // News of a loss that waited behind a box belonged to the port now closed.
    deviceLostPosted_ = false;
    connection_.Disconnect();
    Emit(Disconnected{port, false});
}

void CUpdateSession::SendDueFrame() {
    while (frames_.DueNow() && !boxes_.Open() && !PortWriting()) {
        line_.Write(frames_.TakeFirst());
        frames_.StartNextPause();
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
    frames_.Postpone(held);
    milestones_.PauseWait(held);
}

void CUpdateSession::NoteCaughtUp(const ISerialLink* port) {
    if (!boxes_.CatchingUp() || Holding() || line_.HasPendingBytes()) {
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
    if (!engine_.IsConnected()) {
        return;
    }
    frames_.Clear();
    connection_.OnDeviceLost(engine_.PortNumber());
}

void CUpdateSession::CheckWriteFailure() {
    switch (writeHold_.Check()) {
        case CWriteHold::Found::Nothing:
            return;
        case CWriteHold::Found::DeviceGone:
            // The write found the device gone: that is the news, told as the reader tells it.
            deviceLostPosted_ = true;
            return;
        case CWriteHold::Found::WriteFailed:
            frames_.Clear();
            DiscardHeldInput();
            writeHold_.Hold();
            return;
    }
}

void CUpdateSession::DiscardHeldInput() {
    line_.DiscardReceived();
}

void CUpdateSession::RunDueTick() {
    if (!screen_.TakeDueTick()) {
        return;
    }
    Emit(ProbeTicked{});
    engine_.OnProbeTick();
}

void CUpdateSession::Finish() {
    // What the engine reported behind an open box still reaches the front end; frames that
    // waited for it are never sent.
    boxes_.Release();
    if (milestones_.UpdateRunning()) {
        milestones_.EndUpdate(milestones_.Finished(UpdateResult::Interrupted));
    }
    if (ISerialLink* link = line_.Link()) {
        const std::int32_t port = engine_.PortNumber();
        // The frame on its way goes out whole; nothing after it.
        link->WaitUntilWritten(kStopWriteLimit);
        line_.Close();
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

// ---- What the engine asks of the line ----

void CUpdateSession::AnswerSpeedChange() {
    if (const std::optional<std::uint32_t> baudRate = std::exchange(speedAsked_, std::nullopt)) {
        engine_.OnSpeedChanged(line_.SetSpeed(*baudRate));
    }
}

void CUpdateSession::SendFrame(std::chrono::milliseconds pause, const CommandFrame& frame) {
    if (pause.count() > 0 || Holding()) {
        frames_.Add(pause, frame);
    } else {
        line_.Write(frame);
    }
}

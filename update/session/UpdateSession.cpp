#include "update/session/UpdateSession.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "serial/ports/PortProbe.h"

using namespace session;

CUpdateSession::CUpdateSession(ISessionListener& listener, SessionOptions options,
                               TransportMaker makeTransport)
    : listener_(listener),
      options_(std::move(options)),
      startError_(commands_.CreateError()),
      boxes_([this](const SessionEvent& event) { listener_.OnSessionEvent(event); }),
      line_(makeTransport ? std::move(makeTransport) : RealTransportMaker(options_.portMap),
            options_.dropRepliesBeforeFrameWhole, commands_.StopDescriptor()),
      departure_(boxes_, engine_, line_),
      connection_(options_, boxes_, engine_, line_, milestones_, departure_),
      probe_(boxes_),
      milestones_(options_, boxes_, probe_, engine_, line_, departure_),
      route_(boxes_, milestones_),
      writeHold_(route_, probe_, milestones_, engine_, line_),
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
        // Bytes before the news of the device's end: they arrived first.
        HandleTakenInput();
        if (!Holding()) {
            if (std::exchange(deviceLostPosted_, false)) {
                HandleDeviceLost();
            }
            RunDueTick();
            departure_.Run();
        }
        connection_.TryReopenWhenDue();
        milestones_.CheckBoundedWait();
    }
    Finish();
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

void CUpdateSession::HandleTakenInput() {
    if (writeHold_.Held()) {
        DiscardHeldInput();
    } else if (!Holding()) {
        TakeInput();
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
    // A reply may make the engine ask for a frame after a pause, or raise a box whose step goes on
    // after it; the bytes behind that reply wait in the port until the frame is out or the box is
    // closed, as they would if the pause were slept and the step waited for the box's OK.
    while (!Holding()) {
        const std::optional<ReplyMessage> reply = line_.NextReply();
        if (!reply) {
            return;
        }
        engine_.OnReply(*reply);
        AnswerSpeedChange();
    }
}

void CUpdateSession::SendDueFrame() {
    while (frames_.DueNow() && !boxes_.Holding() && !PortWriting()) {
        line_.Write(frames_.TakeFirst());
        frames_.StartNextPause();
    }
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
    if (!probe_.TakeDueTick()) {
        return;
    }
    Emit(ProbeTicked{});
    engine_.OnProbeTick();
}

void CUpdateSession::Finish() {
    // What the engine reported behind a box that held the conversation still reaches the front
    // end; frames that waited for it are never sent.
    boxes_.Release();
    if (milestones_.UpdateRunning()) {
        milestones_.EndUpdate(milestones_.Finished(UpdateOutcome::Interrupted));
    }
    if (line_.IsOpen()) {
        const std::int32_t port = engine_.PortNumber();
        // The frame on its way goes out whole; nothing after it.
        line_.WaitUntilWritten(kStopWriteLimit);
        line_.Close();
        Emit(Disconnected{port, false});
    }
    Emit(SessionEnded{});
}

void CUpdateSession::Emit(SessionEvent event) {
    // A sync answers for the commands, which no box holds.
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

// The commands a front end posts, as the session's thread acts on them: each checks its enable
// rule here (Link only while not connected, Update only while connected...), in the order
// posted.

#include <utility>

#include "update/session/UpdateSession.h"

using namespace session;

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
                // Replies already taken from the line, held by a box closed just before, are
                // acted on first: the answer means everything taken so far is handled.
                HandleTakenInput();
                Emit(SyncReached{static_cast<std::uint64_t>(command.value)});
                break;
            case CommandKind::Stop:
                stopping_ = true;
                return false;
        }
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

void CUpdateSession::CloseBox(int id) {
    const std::optional<Clock::duration> held = boxes_.Close(id);
    if (!held) {
        return;
    }
    // The time a box held the conversation belongs to the operator, not to the line: a frame's
    // pause starts again where it stood, and a bounded wait does not count it.
    frames_.Postpone(*held);
    milestones_.PauseWait(*held);
}

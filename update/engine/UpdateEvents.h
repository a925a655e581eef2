#pragma once
// What happens in the conversation with the receiver, in the engine's own terms: an update
// started, the board identified, a block sent, the completion awaited, the update completed or
// refused, the connection made, broken or lost. The engine reports these and nothing about lines,
// boxes or captions; a transcript (update/transcript/Transcript.h) turns them into the window's words, the
// command line into its own.
//
// Every call comes from the thread that runs the engine, in the order things happened.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// How an update ended: the one word for it, from the engine's events to the session's
// UpdateFinished and on to every front end. The engine ends an update itself in the first
// group's ways (OutcomeOf below reads them from its events); the session around it ends the
// update in the second group's, for what happens on the line and in time that the engine does
// not judge.
enum class UpdateOutcome {
    // Reported by the engine.
    Completed,        // the receiver took every block (and, for two parts, reported completion)
    UnknownBoard,     // the board code is not in the catalogue
    MissingResource,  // the two-part images are missing from the resource module
    SpeedFixed,       // the board needs a speed the port cannot be switched to (raw TCP)
    SpeedNotSet,      // the board needs a speed the server did not confirm (RFC 2217)
    UnexpectedBoard,  // the board is not one of those the update was told to expect; nothing
                      // was sent
    IdentifiedOnly,   // the update was asked to identify the board and send nothing more
    // Reported by the session.
    TimedOut,     // a bounded wait ran out before what it awaited came (UpdateFinished::awaited)
    DeviceLost,   // the port's device went away during the update, or vanished while probing
                  // and was still away when the wait for the board code ran out
    Interrupted,  // the session stopped during the update
    WriteFailed,  // a frame did not go out whole; nothing was sent after it (the engine reports
                  // engine::WriteFailed, the session ends the update)
};

// The image and line speed chosen for a board code.
struct UpdateIdentity {
    std::string boardCode;    // as the receiver reported it, after normalisation
    bool normalised = false;  // the normalisation table rewrote it
    std::string label;        // the catalogue's model label
    char image = 0;           // 'A'..'N', or '*' for the two-part (dual-mode) update
    std::uint32_t baudRate = 0;
    std::uint32_t blocks = 0;    // block commands the transfer sends
    std::uint32_t bytes = 0;     // image bytes they carry
    std::string reply{};         // the receiver's reply after the board code, as received
    std::string reportedCode{};  // the board code as received, before normalisation
    std::string banner{};        // the boot banner heard on the line before it ("BootVer: 1.2")
    // Identifying only: how an update of this receiver would end before its first block
    // (SpeedFixed: the port cannot be switched to the board's speed; MissingResource: the
    // two-part images are missing); nothing when it would go ahead.
    std::optional<UpdateOutcome> wouldEnd{};
};

namespace engine {

// Update was given: the line is at the probe's speed and the probe runs while the receiver is
// switched off and on. `speedChangeFailure` says why the probe's speed could not be set; empty
// when it was.
struct UpdateStarted {
    std::string speedChangeFailure;
    bool operator==(const UpdateStarted&) const = default;
};
// A device call failed (the line configuration on connect, a speed change); `text` says which
// and why.
struct DeviceCallFailed {
    std::string text;
    bool operator==(const DeviceCallFailed&) const = default;
};
// The receiver's board code was found in the catalogue; the transfer begins.
struct Identified {
    UpdateIdentity identity;
};
// Block `block` (1-based) went out for image address `address`; `progress` is how far the
// transfer has come, in the units of the identity's byte count.
struct BlockSent {
    std::uint32_t block = 0;
    std::uint32_t address = 0;
    std::uint32_t progress = 0;
};
// The last block of a two-part update was acknowledged; the completion reply is awaited.
struct AwaitingCompletion {
    std::uint32_t progress = 0;
};
enum class CompletedBy {
    LastBlock,        // the acknowledgement after the last block of a one-part update
    CompletionReply,  // the completion reply of a two-part update
    EmptyImage,       // the image had no block to send
};
// The update is complete. A one-part update reports it again for every acknowledgement that
// comes after its last block: each one the receiver sends is shown.
struct Completed {
    CompletedBy by = CompletedBy::LastBlock;
    std::uint32_t progress = 0;  // not for CompletionReply, which leaves the bar as it stands
    bool operator==(const Completed&) const = default;
};
// The reported board code is not in the catalogue.
struct BoardUnknown {
    std::string boardCode;
    bool operator==(const BoardUnknown&) const = default;
};
// A two-part update lacks one of its resource images.
struct ResourceMissing {
    std::string boardCode;
    std::string typeName;
    int resourceId = 0;
    bool operator==(const ResourceMissing&) const = default;
};
// The board needs a speed this port cannot be switched to; `refusal` says why and what to do.
struct SpeedFixed {
    std::string boardCode;
    std::string refusal;
    bool operator==(const SpeedFixed&) const = default;
};
// The board needs a speed the line was asked for and is known not to have taken (a serial
// device server did not confirm it); `failure` is the line's own text. Nothing more is sent.
struct SpeedNotSet {
    std::string boardCode;
    std::string failure;
    bool operator==(const SpeedNotSet&) const = default;
};
// The board is in the catalogue but not one of the boards the update was told to expect:
// nothing more is sent, the line speed is left as it is.
struct BoardUnexpected {
    std::string boardCode;
};
// The board was identified (Identified came first) and, as asked, nothing more is sent.
struct IdentifyEnded {};
// The port was opened (Link, or at start).
struct Connected {
    std::int32_t portNumber = 0;
};
// The connection was broken by the operator.
struct Disconnected {};
// The port's device went away under an open connection.
struct ConnectionLost {
    std::int32_t portNumber = 0;
};
// A frame did not go out whole; nothing more is sent until Update is given again.
struct WriteFailed {
    std::int32_t portNumber = 0;
};

}  // namespace engine

using UpdateEvent = std::variant<
    engine::UpdateStarted, engine::DeviceCallFailed, engine::Identified, engine::BlockSent,
    engine::AwaitingCompletion, engine::Completed, engine::BoardUnknown, engine::ResourceMissing,
    engine::SpeedFixed, engine::SpeedNotSet, engine::Connected, engine::Disconnected,
    engine::ConnectionLost, engine::WriteFailed, engine::BoardUnexpected, engine::IdentifyEnded>;

// The board code the engine refused, for an event that refuses one; empty for the others.
inline std::string RefusedBoardCode(const UpdateEvent& event) {
    if (const auto* e = std::get_if<engine::BoardUnknown>(&event)) {
        return e->boardCode;
    }
    if (const auto* e = std::get_if<engine::ResourceMissing>(&event)) {
        return e->boardCode;
    }
    if (const auto* e = std::get_if<engine::SpeedFixed>(&event)) {
        return e->boardCode;
    }
    if (const auto* e = std::get_if<engine::SpeedNotSet>(&event)) {
        return e->boardCode;
    }
    if (const auto* e = std::get_if<engine::BoardUnexpected>(&event)) {
        return e->boardCode;
    }
    return {};
}

// How an update ended, for an event that ends one; none for the others.
inline std::optional<UpdateOutcome> OutcomeOf(const UpdateEvent& event) {
    if (std::holds_alternative<engine::Completed>(event)) {
        return UpdateOutcome::Completed;
    }
    if (std::holds_alternative<engine::BoardUnknown>(event)) {
        return UpdateOutcome::UnknownBoard;
    }
    if (std::holds_alternative<engine::ResourceMissing>(event)) {
        return UpdateOutcome::MissingResource;
    }
    if (std::holds_alternative<engine::SpeedFixed>(event)) {
        return UpdateOutcome::SpeedFixed;
    }
    if (std::holds_alternative<engine::SpeedNotSet>(event)) {
        return UpdateOutcome::SpeedNotSet;
    }
    if (std::holds_alternative<engine::BoardUnexpected>(event)) {
        return UpdateOutcome::UnexpectedBoard;
    }
    if (std::holds_alternative<engine::IdentifyEnded>(event)) {
        return UpdateOutcome::IdentifiedOnly;
    }
    return std::nullopt;
}

class IUpdateEvents {
public:
    virtual ~IUpdateEvents() = default;
    virtual void OnUpdateEvent(const UpdateEvent& event) = 0;
};

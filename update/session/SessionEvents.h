#pragma once
// What an update session tells its front end. Every event is delivered on the session's thread,
// in the order things happened; a front end that lives on another thread moves them there
// itself (the window queues them to its own thread, the command line reads what it needs).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "serial/WriteFailure.h"
#include "serial/ports/PortReport.h"
#include "serial/transport/SerialPort.h"
#include "update/engine/UpdateEvents.h"

namespace session {

// What the engine reported, in its own terms (update/engine/UpdateEvents.h): each front end
// renders it in its own words (the window's are update/transcript/). An event the operator must
// acknowledge carries the id to report it acknowledged with (CUpdateSession::BoxClosed). The
// conversation goes on while its box is open, as behind a modal box whose message loop runs;
// only a box whose step goes on after it holds what follows until then (BoxHold.h).
struct EngineReported {
    UpdateEvent event;
    std::optional<int> acknowledgeId;
};

// The ports found at start ("\\.\COM<n>", ascending), the ports that exist but could not be
// opened (with the reason), and the port the session will connect to.
struct PortsFound {
    std::vector<std::string> portNames;
    std::int32_t portNumber;
    std::vector<PortReport> unavailable;
};

// The port the next Link connects to, after the session accepted a new number.
struct PortNumberSet {
    std::int32_t portNumber;
};

struct Connected {
    std::int32_t portNumber;
    std::string device;
    // The device had vanished and came back at the same address (SessionOptions::
    // reopenVanishedDevice); an update that was probing goes on probing.
    bool reopened = false;
};
// A connect (at start or by Link) that opened nothing: `open` says why.
struct ConnectFailed {
    std::int32_t portNumber;
    SerialOpenResult open;
};
struct Disconnected {
    std::int32_t portNumber;
    bool deviceLost;  // the device went away; otherwise Break connection or the session's end
};

// The port's device is not there (it vanished, or was absent at start): the session looks for
// it at the same address every CUpdateSession::kReopenPeriod and opens it when it comes back.
struct DeviceAwaited {
    std::int32_t portNumber;
    std::string device;
};

// After AwaitDeparture: the receiver that was on the line has gone: nothing answered the probes
// for CUpdateSession::kDepartureSilence, or its device vanished, or (`nextBoard` not empty) a
// receiver with another board code answered: the next receiver is already there.
struct ReceiverGone {
    bool deviceVanished;
    std::string nextBoard;
};
// After AwaitDeparture: the board code the last update heard answered again after a silence (a
// probe went unanswered). Another receiver of the same board may have taken the place of the
// one before, and the session cannot tell: it goes on waiting for the line to fall silent.
struct ReceiverUnconfirmed {
    std::string boardCode;
};

// The 300 ms probe timer was started or stopped; a tick fell due (its probe goes out after the
// probe's pause).
struct ProbeTimerChanged {
    bool running;
};
struct ProbeTicked {};

struct UpdateStarted {};
struct UpdateIdentified {
    UpdateIdentity identity;
};
// Block `block` of `blocks` went out, for image address `address`.
struct BlockSent {
    std::uint32_t block;
    std::uint32_t blocks;
    std::uint32_t address;
};

// What a bounded wait was waiting for.
enum class Awaited { Nothing, BoardCode, BlockAck, Completion };

// The update ended, once, whichever way: by the engine's outcome, by a bounded wait that ran
// out, or by the session (device lost, write failed, stopped).
struct UpdateFinished {
    UpdateOutcome result;
    Awaited awaited = Awaited::Nothing;
    std::uint32_t block = 0;    // the last block sent, 0 before the first
    std::uint32_t address = 0;  // its image address
    std::chrono::milliseconds waited{0};
    std::string boardCode;  // the code the receiver reported, when it reported one
    // With a board code: the receiver's whole reply that carried it, as received, and the boot
    // banner heard before it (empty when none).
    std::string reply;
    std::string banner;
    std::string detail;  // SpeedNotSet: the line's failure text
    // Blocks that went out whole: `block`, or one less when that block was cut or still being
    // written.
    std::uint32_t blocksOnLine = 0;
    // With WriteFailed: the write that did not finish (for the block `block`, or for a probe
    // when `block` is 0).
    std::optional<WriteFailure> writeFailure;
    // With TimedOut: the payload length of a reply frame of 55 or more bytes that came since the
    // last reply (one that continues into a longer reply, or too long to be taken); 0 if none.
    std::size_t unfinishedReplyBytes = 0;
};

// The session reached a Sync command: everything posted before it has been acted on, and the
// replies already taken from the line are handled unless a box or a pause holds them.
struct SyncReached {
    std::uint64_t token;
};

// The session's thread has ended; nothing follows.
struct SessionEnded {};

}  // namespace session

using SessionEvent =
    std::variant<session::EngineReported, session::PortsFound,
                 session::Connected, session::ConnectFailed, session::Disconnected,
                 session::DeviceAwaited, session::ReceiverGone, session::ProbeTimerChanged,
                 session::ProbeTicked, session::UpdateStarted, session::UpdateIdentified,
                 session::BlockSent, session::UpdateFinished, session::SyncReached,
                 session::SessionEnded, session::PortNumberSet, session::ReceiverUnconfirmed>;

namespace session {

// The events a transfer brings with every block (the engine's block sent, the session's block
// sent). A front end may fold them or take them late: the next block's bring the same news
// afresh.
inline bool IsPerBlock(const SessionEvent& event) {
    if (const auto* reported = std::get_if<EngineReported>(&event)) {
        return std::holds_alternative<engine::BlockSent>(reported->event);
    }
    return std::holds_alternative<BlockSent>(event);
}

}  // namespace session

// The front end's side. Called on the session's thread; must not block for long (it holds up
// the conversation) and must not call back into the session except through its commands.
class ISessionListener {
public:
    virtual ~ISessionListener() = default;
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
};

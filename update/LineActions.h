#pragma once
// What the engine asks to be done on the line. The engine decides; whoever runs it carries the
// request out: an update session on its port (a frame waits out its pause in the session's
// loop), an engine test or the bench by recording it.

#include <chrono>
#include <cstdint>
#include <string>

#include "protocol/CommandFrame.h"

class ILineActions {
public:
    virtual ~ILineActions() = default;
    // Send `frame` once `pause` has passed, after every frame asked for before it.
    virtual void SendFrame(std::chrono::milliseconds pause, const CommandFrame& frame) = 0;
    // Switch the line to `baudRate`; the failure text, empty when it worked.
    virtual std::string SetSpeed(std::uint32_t baudRate) = 0;
    // Empty when the line can be switched to `baudRate`; otherwise the sentence that says why
    // not and what to do (a raw TCP port keeps the speed set on its server).
    virtual std::string SpeedChangeRefusal(std::uint32_t baudRate) const = 0;
    // True when a failed SetSpeed leaves the line known to run at another speed than asked (a
    // serial device server did not confirm it): blocks sent then could only be garbled, so the
    // update ends before its first block. A local port's failed speed change is shown and the
    // transfer goes on, as it always has.
    virtual bool SpeedFailureStopsTransfer() const { return false; }
};

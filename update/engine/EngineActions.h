#pragma once
// What the engine asks of whoever runs it. The engine decides and never waits: its owner (an
// update session on its port, an engine test or the bench by recording) carries each request
// out and, for a speed change, answers with CUpdateEngine::OnSpeedChanged before it hands the
// engine anything else.

#include <chrono>
#include <cstdint>
#include <string>

#include "protocol/CommandFrame.h"

class IEngineActions {
public:
    virtual ~IEngineActions() = default;
    // Send `frame` once `pause` has passed, after every frame asked for before it.
    virtual void SendFrame(std::chrono::milliseconds pause, const CommandFrame& frame) = 0;
    // Switch the line to `baudRate`; the answer (the failure text, empty when it worked) comes
    // back through CUpdateEngine::OnSpeedChanged.
    virtual void SetSpeed(std::uint32_t baudRate) = 0;
    // The probe's period: call CUpdateEngine::OnProbeTick each period, from the first one after
    // `period` (afresh, if it runs), until StopProbing.
    virtual void StartProbing(std::chrono::milliseconds period) = 0;
    virtual void StopProbing() = 0;
};

// What the line the engine speaks over can do, told when it connects.
struct LineFacts {
    // Empty when the line can be switched to the fast speed; otherwise the sentence that says
    // why not and what to do (a raw TCP port keeps the speed set on its server).
    std::string fastSpeedRefusal;
    // A failed speed change leaves the line known to run at another speed than asked (a serial
    // device server did not confirm it): blocks sent then could only be garbled, so the update
    // ends before its first block. A local port's failed speed change is reported and the
    // transfer goes on: the local line has followed the request whatever the call answered.
    bool speedFailureStopsTransfer = false;
};

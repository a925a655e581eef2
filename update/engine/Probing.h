#pragma once
// Probing: while the operator switches the receiver off and on, the probe command goes out on a
// period until a reply stops it. The owner keeps the period (IEngineActions::StartProbing) and
// ticks the engine; the probe itself is an ordinary command with the conversation's record id.

#include <chrono>
#include <string_view>

#include "update/engine/EngineActions.h"

class CProbing final {
public:
    static constexpr std::chrono::milliseconds kPeriod{300};
    // Each probe waits this long before it goes out.
    static constexpr std::chrono::milliseconds kPause{100};
    // "SS" with the character codes of the digits 1 and 6.
    static constexpr std::string_view kProbeCommand = "SS, B49,B54,";

    explicit CProbing(IEngineActions& actions) : actions_(actions) {}

    void Start() { actions_.StartProbing(kPeriod); }
    // Any reply the probe can start stops it.
    void Stop() { actions_.StopProbing(); }

private:
    IEngineActions& actions_;
};

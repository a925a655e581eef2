#pragma once
// The probe's clock inside a session: the engine starts the probe (afresh, if it runs) and stops
// it; the session's loop sleeps until the next tick is due and ticks the engine then. A front end
// hears of the timer starting and stopping (ProbeTimerChanged), in order with the engine's
// events.
//
// Called on the session's thread only.

#include <chrono>
#include <optional>

#include "update/session/BoxHold.h"
#include "update/session/ProbeSchedule.h"

class CProbeClock final : public IProbeSchedule {
public:
    using Clock = std::chrono::steady_clock;

    explicit CProbeClock(CBoxHold& boxes) : boxes_(boxes) {}

    // When the next tick falls due; none while the probe is stopped.
    std::optional<Clock::time_point> Due() const;
    // True when a tick is due now, and the next one is then due a period later: like a window
    // timer, a tick that fell due while the thread was busy is delivered once.
    bool TakeDueTick();

    void StartProbing(std::chrono::milliseconds period) override;
    void StopProbing() override;

private:
    CBoxHold& boxes_;
    std::optional<std::chrono::milliseconds> period_;
    Clock::time_point due_;
};

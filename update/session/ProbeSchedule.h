#pragma once
// The probe's period, as the session keeps it: the engine asks for it to start (afresh, if it
// runs) and to stop; the session ticks the engine each period on its own thread.

#include <chrono>

class IProbeSchedule {
public:
    virtual ~IProbeSchedule() = default;
    virtual void StartProbing(std::chrono::milliseconds period) = 0;
    virtual void StopProbing() = 0;
};

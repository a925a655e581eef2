#pragma once
// The write hold: a frame that did not go out whole holds the line until the operator gives
// Update again. Nothing is sent after a cut frame (the receiver would take the next frame's
// bytes as the rest of the cut one), what arrives is dropped, the probing stops, the list says
// so, and an update in progress ends with WriteFailed.
//
// A write that failed because the device went away is not a write failure: it is the news of
// the device's end, which the session handles as the reader reports it.
//
// Called on the session's thread only.

#include <optional>
#include <string>

#include "update/engine/UpdateEngine.h"
#include "update/engine/UpdateEvents.h"
#include "update/session/ProbeSchedule.h"
#include "update/session/ReceiverLine.h"
#include "update/session/UpdateMilestones.h"

class CWriteHold {
public:
    // What the last write left behind.
    enum class Found { Nothing, DeviceGone, WriteFailed };

    // `events` hears of the write failure (the list line), `probe` is stopped by it.
    CWriteHold(IUpdateEvents& events, IProbeSchedule& probe, CUpdateMilestones& milestones,
               const CUpdateEngine& engine, CReceiverLine& line)
        : events_(events), probe_(probe), milestones_(milestones), engine_(engine), line_(line) {}

    // Looks at the port once its write is done; nothing while the hold is on.
    Found Check();
    // Puts the hold on after Check found WriteFailed.
    void Hold();
    bool Held() const { return held_; }
    // Update: the operator starts afresh, and the receiver is probed from the beginning.
    void Release();

private:
    IUpdateEvents& events_;
    IProbeSchedule& probe_;
    CUpdateMilestones& milestones_;
    const CUpdateEngine& engine_;
    CReceiverLine& line_;
    bool held_ = false;
    std::optional<WriteFailure> failure_;  // what Check found
};

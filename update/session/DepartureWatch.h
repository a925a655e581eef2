#pragma once
// The departure watch: between updates, tells when the receiver that was on the line has gone,
// so that the next one can be updated (the command line's station).
//
// While it runs the probes go out every 300 ms, as while an update probes, but no answer is
// acted on: every byte that comes only shows that the receiver is still there. Once nothing has
// been heard for kDepartureSilence, or the device vanishes, it reports ReceiverGone and stops.
// An update that starts ends it.
//
// Called on the session's thread only.

#include <chrono>

#include "update/MainFrameState.h"
#include "update/session/BoxHold.h"
#include "update/session/ReceiverLine.h"

class CDepartureWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A line silent this long while probing: the receiver that answered has gone.
    static constexpr std::chrono::milliseconds kDepartureSilence{1000};

    CDepartureWatch(CBoxHold& boxes, CMainFrameState& frame, CReceiverLine& line)
        : boxes_(boxes), frame_(frame), line_(line) {}

    // Starts the watch; a port already disconnected reports ReceiverGone at once.
    void Start();
    // Reports the receiver gone after the silence, or sends the probe that is due.
    void Run();
    // Stops the watch without a report.
    void End() { departing_ = false; }
    bool Running() const { return departing_; }
    // When Run next has something to do.
    Clock::time_point NextDue() const;
    // Throws away what the receiver sent, noting that it was heard.
    void DiscardInput();
    // The device vanished: the receiver has gone with it.
    void DeviceVanished();

private:
    CBoxHold& boxes_;
    CMainFrameState& frame_;
    CReceiverLine& line_;
    bool departing_ = false;
    Clock::time_point lastHeard_;  // the line was heard last
    Clock::time_point probeDue_;
};

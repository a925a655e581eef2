#pragma once
// The departure watch: between updates, tells when the receiver that was on the line has gone,
// so that the next one can be updated (the command line's station).
//
// While it runs the probes go out every 300 ms, as while an update probes, and every byte that
// comes shows that a receiver is still there. Once nothing has been heard for kDepartureSilence,
// or the device vanishes, it reports ReceiverGone and stops. An update that starts ends it.
//
// A fast operator may put the next receiver on the line before a second of silence has passed
// (an RS-232 bench, whose device stays). The answers tell what they can:
//  - a board code other than the one the last update heard is another receiver: ReceiverGone,
//    with that code, so that it is updated;
//  - the same code again after a silence of kSwapSilence or more (at least one probe went
//    unanswered) may be another receiver of the same board, or the same one switched off and
//    on: the watch cannot tell, and says so (ReceiverUnconfirmed) rather than pass it over.
//    It goes on watching.
//
// Called on the session's thread only.

#include <chrono>
#include <string>

#include "update/engine/UpdateEngine.h"
#include "update/session/BoxHold.h"
#include "update/session/ReceiverLine.h"

class CDepartureWatch {
public:
    using Clock = std::chrono::steady_clock;

    // A line silent this long while probing: the receiver that answered has gone.
    static constexpr std::chrono::milliseconds kDepartureSilence{1000};
    // Silence this long before an answer means a probe went unanswered: the receiver was away
    // (answers come within a few tens of milliseconds of each 300 ms probe).
    static constexpr std::chrono::milliseconds kSwapSilence{450};

    CDepartureWatch(CBoxHold& boxes, CUpdateEngine& engine, CReceiverLine& line)
        : boxes_(boxes), engine_(engine), line_(line) {}

    // Starts the watch after an update that heard `boardCode` (empty: none was heard); a port
    // already disconnected reports ReceiverGone at once.
    void Start(const std::string& boardCode);
    // Reports the receiver gone after the silence, or sends the probe that is due.
    void Run();
    // Stops the watch without a report.
    void End() { departing_ = false; }
    bool Running() const { return departing_; }
    // When Run next has something to do.
    Clock::time_point NextDue() const;
    // Takes what the receiver sent: noted as heard, and its board codes looked at; the rest is
    // thrown away.
    void TakeInput();
    // The device vanished: the receiver has gone with it.
    void DeviceVanished();

private:
    CBoxHold& boxes_;
    CUpdateEngine& engine_;
    CReceiverLine& line_;
    void OnBoardCode(const std::string& code, Clock::duration silenceBefore);

    bool departing_ = false;
    std::string boardCode_;             // normalised; what the last update heard
    Clock::time_point lastHeard_;       // the line was heard last
    Clock::duration silenceCarried_{};  // before the piece of a reply still being received
    Clock::time_point probeDue_;
};

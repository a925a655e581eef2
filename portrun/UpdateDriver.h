#pragma once
// What velnor update's CPortRun and the station's CStationPort share of driving an update
// session: the session's options for one port, a failed open explained, and how the events of
// one update become its PortRunStatus (probing, the board identified, a restart, each block and
// its tenth of the whole, the end and its failure reason, the seconds it took).
//
// Threads: the driver holds no lock. Its owner calls it under its own lock from the session's
// thread; only ExplainOpenFailure, which reads sysfs and /proc, is called before that lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portrun/OpenFailure.h"
#include "portrun/PortNames.h"
#include "portrun/PortRunStatus.h"
#include "portrun/ProgressTenths.h"
#include "update/session/SessionEvents.h"
#include "update/session/UpdateSession.h"

// The session options both front ends start from: exactly this port, opened at start, no port
// probing, and a device that vanishes while probed opened again when it comes back.
SessionOptions PortSessionOptions(const ResolvedPort& port, const CImageSource& images,
                                  std::chrono::milliseconds blockAckWait,
                                  std::chrono::milliseconds completionWait,
                                  const std::vector<std::string>& expectedBoards);

// Why the session's thread could not be started (`error`: the errno it failed with), and what
// to do.
std::string SessionStartFailure(int error);

class CUpdateDriver {
public:
    using Clock = std::chrono::steady_clock;

    // `restartLimit`: board codes that may come again during an update (each restarts it, as in
    // the window) before it fails as RestartLoop; 0: no bound. `images` must outlive the driver.
    CUpdateDriver(const ResolvedPort& port, const CImageSource& images,
                  std::chrono::milliseconds completionWait, std::vector<std::string> expectedBoards,
                  std::uint32_t restartLimit);

    // The update as it stands.
    PortRunStatus& Status() { return status_; }
    const PortRunStatus& Status() const { return status_; }

    // A failed connect explained (reads the system): call it for every event, before the lock.
    std::optional<OpenFailureText> ExplainOpenFailure(const SessionEvent& event) const;

    // The seconds of an update are counted from here (velnor update: the start; a station: the
    // receiver's answer). Until it is set, they are 0.
    void StartClock(Clock::time_point origin) { origin_ = origin; }
    bool ClockStarted() const { return origin_.has_value(); }

    // A fresh status for the next update on the same port (a station's next receiver).
    void Renew();
    // UpdateStarted: probing; `waited` is the bound on the board code (0: none).
    void Started(std::chrono::milliseconds waited);
    // UpdateIdentified. False when the code came once too often: the update has then failed as
    // RestartLoop and the session must stop.
    bool Identified(const session::UpdateIdentified& identified);
    // BlockSent. True when the block reached the next tenth of the whole.
    bool BlockSent(const session::BlockSent& block);
    // UpdateFinished: the status takes what the session knows of the end; returns its reason.
    FailureReason Finished(const session::UpdateFinished& finished);
    // Ends the update as failed for `reason`, unless it has already ended; true when it did end
    // it now.
    bool Fail(FailureReason reason);
    bool Over() const;

    // The seconds of `status` (a copy of Status()) as of `now`, or of the end once it is over.
    void Refresh(PortRunStatus& status, Clock::time_point now) const;
    Clock::time_point FinishedAt() const { return finished_; }
    void FinishAt(Clock::time_point when) { finished_ = when; }

private:
    const CImageSource& images_;
    const int comNumber_;
    const std::string device_;
    const PortNaming naming_;
    const std::uint32_t restartLimit_;
    PortRunStatus status_;
    CProgressTenths tenths_;
    std::optional<Clock::time_point> origin_;
    Clock::time_point firstBlock_;
    Clock::time_point finished_;
};

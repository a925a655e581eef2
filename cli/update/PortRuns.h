#pragma once
// The ports of one `velnor update` or `velnor identify` run: a CPortRun each, started with the
// stop signals blocked for their threads, stopped together at the first Ctrl+C or SIGTERM, and
// joined together. The commands differ only in what they show of the runs.
//
// Main thread only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "cli/options/CommandLine.h"
#include "cli/run/StopSignals.h"
#include "cli/update/PortRun.h"
#include "portrun/PortNames.h"

class CPortRuns {
public:
    // Starts one run per port; `interrupts` must be the run's own, made before.
    CPortRuns(const std::vector<ResolvedPort>& ports, const UpdateArguments& arguments,
              const CImageSource& images, CStopSignals& interrupts);

    // Waits at most `limit` for news from a port; then stops every run once a stop signal has
    // come. True when every run has ended.
    bool WaitAndCheck(std::chrono::milliseconds limit);
    // A stop signal came while the runs went on.
    bool Stopping() const { return stopping_; }
    void JoinAll();

    std::size_t size() const { return runs_.size(); }
    CPortRun& operator[](std::size_t index) { return *runs_[index]; }

private:
    CStopSignals& interrupts_;
    CNewsWakeUp wakeUp_;
    std::vector<std::unique_ptr<CPortRun>> runs_;
    bool stopping_ = false;
};

/*
 * Runs all ports side by side while the main thread sleeps until one has news or the time limit
 * passes.
 */
#include "cli/update/PortRuns.h"

CPortRuns::CPortRuns(const std::vector<ResolvedPort>& ports, const UpdateArguments& arguments,
                     const CImageSource& images, CStopSignals& interrupts)
    : interrupts_(interrupts) {
    interrupts_.BlockForThreads();
    for (const ResolvedPort& port : ports) {
        runs_.push_back(
            std::make_unique<CPortRun>(port, arguments, images, [this] { wakeUp_.Notify(); }));
        // The result can be ignored: a run that could not start has recorded its failure and
        // counts as ended.
        runs_.back()->Start();
    }
    interrupts_.UnblockHere();
}

bool CPortRuns::WaitAndCheck(std::chrono::milliseconds limit) {
    wakeUp_.WaitFor(limit);
    // stopping_ lets the stop go out once, however often this is called afterwards.
    if (interrupts_.Stopped() && !stopping_) {
        stopping_ = true;
        for (auto& run : runs_) {
            run->Stop();
        }
    }
    bool allEnded = true;
    for (const auto& run : runs_) {
        allEnded = allEnded && run->Ended();
    }
    return allEnded;
}

void CPortRuns::JoinAll() {
    for (auto& run : runs_) {
        run->Join();
    }
}

#include "cli/update/UpdateCommand.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/output/ProgressOutput.h"
#include "cli/run/RunPreparation.h"
#include "cli/run/StopSignals.h"
#include "cli/update/PortRuns.h"
#include "portrun/PortNames.h"
#include "update/images/FirmwareFolder.h"

namespace {

// How often the main thread looks at the ports when nothing wakes it: the terminal's redraw
// rate and the pace at which a Ctrl+C is noticed.
constexpr std::chrono::milliseconds kRedrawPeriod{100};

OutputMode ModeOf(const UpdateArguments& arguments, bool outIsTerminal) {
    if (arguments.json) {
        return OutputMode::Json;
    }
    if (arguments.quiet) {
        return OutputMode::Quiet;
    }
    return outIsTerminal ? OutputMode::Terminal : OutputMode::Plain;
}

}  // namespace

int RunUpdateCommand(const UpdateArguments& arguments, std::ostream& out, std::ostream& err,
                     bool outIsTerminal, ColumnsSource outColumns) {
    // Kept alive for the whole run: the image source hands out its bytes.
    RunImages images;
    const auto named = PrepareRun(arguments, images, err);
    if (!named) {
        return kExitUsage;
    }
    CStopSignals interrupts;
    CProgressOutput output(ModeOf(arguments, outIsTerminal), out, err, named->size(),
                           std::move(outColumns));
    CPortRuns runs(*named, arguments, images.source, interrupts);

    auto lastRedraw = std::chrono::steady_clock::now() - kRedrawPeriod;
    const auto drain = [&] {
        const auto now = std::chrono::steady_clock::now();
        std::vector<PortRunStatus> snapshots;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            for (const CPortRun::Milestone& milestone : runs[i].TakeMilestones()) {
                output.OnMilestone(i, milestone, now);
            }
            snapshots.push_back(runs[i].Snapshot());
        }
        return snapshots;
    };
    for (;;) {
        const bool allEnded = runs.WaitAndCheck(kRedrawPeriod);
        const std::vector<PortRunStatus> snapshots = drain();
        if (allEnded) {
            break;
        }
        // News wakes the loop at once; the lines are redrawn at most every kRedrawPeriod.
        if (const auto now = std::chrono::steady_clock::now(); now - lastRedraw >= kRedrawPeriod) {
            lastRedraw = now;
            output.Redraw(snapshots);
        }
    }
    runs.JoinAll();
    const std::vector<PortRunStatus> ports = drain();

    bool anyFailed = false;
    bool anyInterrupted = false;
    for (const PortRunStatus& status : ports) {
        anyFailed = anyFailed || status.phase != PortPhase::Completed;
        anyInterrupted = anyInterrupted || status.reason == FailureReason::Interrupted;
    }
    // A stop that came after every port had ended stopped nothing: the ports' own outcome
    // stands (completed is completed).
    const bool stoppedSomething = runs.Stopping() && anyInterrupted;
    const int exitStatus = stoppedSomething ? kExitInterrupted
                           : anyFailed      ? kExitPortFailed
                                            : kExitUpdated;
    output.Summary(ports, exitStatus);
    return exitStatus;
}

#include "cli/update/IdentifyCommand.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/output/IdentifyFormatting.h"
#include "cli/run/RunPreparation.h"
#include "cli/run/StopSignals.h"
#include "cli/update/PortRuns.h"
#include "update/images/FirmwareFolder.h"

namespace {

// How often the main thread looks for a Ctrl+C when no port has news.
constexpr std::chrono::milliseconds kLookPeriod{100};

}  // namespace

int RunIdentifyCommand(const UpdateArguments& arguments, std::ostream& out, std::ostream& err) {
    // Kept alive for the whole run: the image source hands out its bytes (and their digests).
    RunImages images;
    const auto named = PrepareRun(arguments, images, err);
    if (!named) {
        return kExitUsage;
    }
    CStopSignals interrupts;
    CPortRuns runs(*named, arguments, images.source, interrupts);
    err << ProbingNotice(named->size(), arguments.boardCodeWait) << std::flush;

    while (!runs.WaitAndCheck(kLookPeriod)) {
    }
    runs.JoinAll();
    std::vector<PortRunStatus> ports;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ports.push_back(runs[i].Snapshot());
    }
    const bool allAnswered = std::all_of(ports.begin(), ports.end(), Answered);
    const bool interrupted =
        runs.Stopping() && std::any_of(ports.begin(), ports.end(), [](const PortRunStatus& port) {
            return port.reason == FailureReason::Interrupted;
        });
    PrintIdentified(ports, arguments.json, interrupted, out, err);
    return interrupted ? kExitInterrupted : allAnswered ? kExitUpdated : kExitPortFailed;
}

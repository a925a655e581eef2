#include "cli/IdentifyCommand.h"

#include <chrono>
#include <memory>
#include <vector>

#include "cli/ExitStatus.h"
#include "cli/Formatting.h"
#include "cli/IdentifyFormatting.h"
#include "cli/PortRuns.h"
#include "cli/RunPreparation.h"
#include "cli/StopSignals.h"
#include "update/images/FirmwareFolder.h"

namespace {

// How often the main thread looks for a Ctrl+C when no port has news.
constexpr std::chrono::milliseconds kLookPeriod{100};

}  // namespace

int RunIdentifyCommand(const UpdateArguments& arguments, std::ostream& out, std::ostream& err) {
    // Kept alive for the whole run: the image source hands out its bytes (and their digests).
    // Kept alive for the whole run: the image source hands out its bytes.
    RunImages images;
    const auto named =
        PrepareRun(arguments.ports, arguments.firmwareFolder, arguments.trustedKey, images, err);
    if (!named) {
        return kExitUsage;
    }
    CStopSignals interrupts;
    CPortRuns runs(*named, arguments, images.source, interrupts);
    err << "velnor: probing " << named->size() << (named->size() == 1 ? " port" : " ports")
        << " for up to "
        << FormatDuration(std::chrono::duration<double>(arguments.boardCodeWait).count())
        << ": switch the receiver" << (named->size() == 1 ? "" : "s")
        << " off and on now (nothing but the probe is sent)\n";

    while (!runs.WaitAndCheck(kLookPeriod)) {
    }
    runs.JoinAll();
    bool allAnswered = true;
    bool interrupted = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PortRunStatus status = runs[i].Snapshot();
        allAnswered = allAnswered && Answered(status);
        interrupted = interrupted || status.reason == FailureReason::Interrupted;
        if (arguments.json) {
            out << FormatIdentifyJson(status) << "\n";
            continue;
        }
        out << FormatIdentifyText(status);
        if (!Answered(status)) {
            err << "velnor: " << FormatFailureMessage(status) << "\n";
        }
    }
    if (runs.Stopping() && interrupted) {
        err << "velnor: interrupted\n";
        return kExitInterrupted;
    }
    return allAnswered ? kExitUpdated : kExitPortFailed;
}

/*
 * Runs the station from preparation to exit status. Ports, images, log and watch patterns are
 * settled first, and a failure there returns a usage error before the station starts. After that
 * the main thread loops: it waits for news or a short period, polls the station, whose events pass
 * through the printer to the output, and redraws. A stop signal only asks the station to stop; the
 * loop goes on until the station has ended, and then the totals decide the exit status.
 */
#include "cli/StationCommand.h"

#include <chrono>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/RunPreparation.h"
#include "cli/StationOutput.h"
#include "cli/StopSignals.h"
#include "cli/TerminalText.h"
#include "station/Station.h"
#include "station/StationLog.h"

namespace {

// How often the main thread looks at the ports and the watched folders when nothing wakes it:
// the terminal's redraw rate and the pace at which a Ctrl+C is noticed.
constexpr std::chrono::milliseconds kRedrawPeriod{100};

// JSON wins even when the output is a terminal.
StationOutputMode ModeOf(const StationArguments& arguments, bool outIsTerminal) {
    if (arguments.json) {
        return StationOutputMode::Json;
    }
    return outIsTerminal ? StationOutputMode::Terminal : StationOutputMode::Plain;
}

// The station's news, as the output shows it.
class CStationPrinter final : public IStationReport {
public:
    explicit CStationPrinter(CStationOutput& output) : output_(output) {}

    void OnPortEvent(const std::string& port, const CStationPort::Event& event) override {
        output_.OnEvent(port, event, std::chrono::steady_clock::now());
    }
    void OnDeviceLeftOut(const std::string& path) override {
        output_.Message("velnor: warning: " + PrintableText(path) +
                        " is left out: every COM number is in use");
    }

private:
    CStationOutput& output_;
};

}  // namespace

int RunStationCommand(const StationArguments& arguments, std::ostream& out, std::ostream& err,
                      bool outIsTerminal, ColumnsSource outColumns) {
    // Kept alive for the whole run: the image source hands out its bytes.
    RunImages images;
    const auto resolved =
        PrepareRun(arguments.ports, arguments.firmwareFolder, arguments.trustedKey, images, err);
    if (!resolved) {
        return kExitUsage;
    }
    // Locals are destroyed in reverse order, so the station goes first, while the log, the wake-up
    // and the images it refers to still exist. Keep it declared after them.
    CStationLog log;
    if (arguments.logFile) {
        if (const std::string error = log.Open(*arguments.logFile); !error.empty()) {
            err << "velnor: error: cannot open the log " << PrintableText(*arguments.logFile)
                << ": " << error << "; give a file you may write\n";
            return kExitUsage;
        }
    }
    CStopSignals signals;
    CNewsWakeUp wakeUp;
    CStationOutput output(ModeOf(arguments, outIsTerminal), out, err,
                          arguments.logFile.value_or(""), std::move(outColumns));
    CStationPrinter printer(output);
    StationOptions options = arguments;
    options.images = &images.source;
    CStation station(std::move(options), log, [&wakeUp] { wakeUp.Notify(); });
    // Comes before Start, so a bad pattern ends the run while no port is in use.
    if (const std::string error = station.Watch(arguments.watchPatterns); !error.empty()) {
        err << "velnor: error: " << PrintableText(error) << "\n";
        return kExitUsage;
    }

    // A new thread inherits the signal mask of its creator. Blocking before Start keeps the
    // signals away from the station's threads and leaves them to this one.
    signals.BlockForThreads();
    station.Start(*resolved, printer);
    // Set back by one period, so the first pass may draw at once.
    auto lastRedraw = std::chrono::steady_clock::now() - kRedrawPeriod;
    bool stopping = false;
    for (;;) {
        // Signals are let in only around the wait. They are blocked again before Poll, so that a
        // thread started there inherits the blocked mask as well.
        signals.UnblockHere();
        wakeUp.WaitFor(kRedrawPeriod);
        signals.BlockForThreads();
        // `stopping` makes sure Stop is called once, though the signal stays noted on later
        // passes.
        if (signals.Stopped() && !stopping) {
            stopping = true;
            station.Stop();
        }
        // Polled before the test for the end, so the events of the last pass are still printed.
        const std::vector<StationPortStatus> live = station.Poll(printer);
        if (station.Ended()) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // News can wake the loop far more often than the period; this holds redrawing to about ten
        // times a second.
        if (now - lastRedraw >= kRedrawPeriod) {
            lastRedraw = now;
            output.Redraw(live);
        }
    }
    // The totals are read after the join, when the station's work is over; the printer is passed
    // along for what is still to be reported.
    station.Join(printer);
    const std::vector<StationPortStatus> totals = station.Totals();
    const int exitStatus = StationSucceeded(totals) ? kExitUpdated : kExitPortFailed;
    output.Summary(totals, exitStatus);
    signals.UnblockHere();
    return exitStatus;
}

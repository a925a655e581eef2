#include "cli/station/StationCommand.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/output/JournalLines.h"
#include "cli/output/StationMessages.h"
#include "cli/output/StationOutput.h"
#include "cli/output/TerminalText.h"
#include "cli/run/RunPreparation.h"
#include "cli/run/StopSignals.h"
#include "cli/station/ServiceNotices.h"
#include "station/HookRun.h"
#include "station/MetricsServer.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "station/StationMetrics.h"

namespace {

// How often the main thread looks at the ports and the watched folders when nothing wakes it:
// the terminal's redraw rate and the pace at which a Ctrl+C is noticed.
constexpr std::chrono::milliseconds kRedrawPeriod{100};

StationOutputMode ModeOf(const StationArguments& arguments, bool outIsTerminal) {
    if (arguments.json) {
        return StationOutputMode::Json;
    }
    return outIsTerminal ? StationOutputMode::Terminal : StationOutputMode::Plain;
}

// The station's news, as the output shows it and the metrics count it.
class CStationPrinter final : public IStationReport {
public:
    CStationPrinter(CStationOutput& output, CStationMetrics& metrics)
        : output_(output), metrics_(metrics) {}

    void OnPortEvent(const std::string& port, const CStationPort::Event& event) override {
        metrics_.Observe(port, event);
        output_.OnEvent(port, event, std::chrono::steady_clock::now());
    }
    void OnDeviceLeftOut(const std::string& path) override {
        output_.Message(LeftOutMessage(path));
    }

private:
    CStationOutput& output_;
    CStationMetrics& metrics_;
};

// What the log holds already: the station counts on from it. What could not be read is said
// once; the station runs on whatever it is.
StationHistory ReadHistory(const std::string& path, CStationOutput& output) {
    StationHistory history = ReadStationHistory(path);
    for (const std::string& line : HistoryMessages(history, path)) {
        output.Message(line);
    }
    return history;
}

// The --on-result runs still due at the end, every port's at once: waited for up to
// CStation::kHookRunsAtStop all in all, then cut short; at once when a stop signal comes beyond
// the `signalsBefore` that stopped the station (a second Ctrl+C or SIGTERM). What is cut short is
// reported and reaches the log.
void WaitForHookRuns(CStation& station, CStationPrinter& printer, CStationOutput& output,
                     CStopSignals& signals, int signalsBefore, CNewsWakeUp& wakeUp) {
    const std::size_t due = station.HookRunsDue();
    if (due == 0) {
        return;
    }
    output.Message(HookRunsDueMessage(due, CStation::kHookRunsAtStop));
    const auto until = std::chrono::steady_clock::now() + CStation::kHookRunsAtStop;
    while (station.HookRunsDue() > 0 && signals.StopCount() <= signalsBefore &&
           std::chrono::steady_clock::now() < until) {
        signals.UnblockHere();
        wakeUp.WaitFor(kRedrawPeriod);
        signals.BlockForThreads();
        station.Poll(printer);
    }
    if (station.HookRunsDue() > 0) {
        station.CutHookRuns();
    }
}

}  // namespace

int RunStationCommand(const StationArguments& arguments, std::ostream& out, std::ostream& err,
                      bool outIsTerminal, ColumnsSource outColumns) {
    // Run as a service, every line reaches the journal with its priority, errors at start too.
    const bool outToJournal = IsJournalStream(STDOUT_FILENO);
    const bool errToJournal = IsJournalStream(STDERR_FILENO);
    CJournalLines outLines(out, outToJournal);
    CJournalLines errLines(err, errToJournal);
    // A program that can never run would fail at every record: refused before anything starts.
    if (!arguments.resultHook.empty()) {
        if (const std::string problem = HookProgramProblem(arguments.resultHook);
            !problem.empty()) {
            err << "velnor: error: " << arguments.resultHookOrigin << ": " << PrintableText(problem)
                << "\n";
            return kExitUsage;
        }
    }
    // Kept alive for the whole run: the image source hands out its bytes.
    RunImages images;
    const auto resolved = PrepareRun(arguments, images, err);
    if (!resolved) {
        return kExitUsage;
    }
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
    const StationOutputMode mode = ModeOf(arguments, outIsTerminal);
    StationLook look;
    look.colour = ColourWanted(outIsTerminal && isatty(STDERR_FILENO) == 1);
    look.bell = mode == StationOutputMode::Terminal;
    look.journal = errToJournal;
    CStationOutput output(mode, out, err, arguments.logFile.value_or(""), std::move(outColumns),
                          look);
    CStationMetrics metrics;
    CStationPrinter printer(output, metrics);
    CMetricsServer metricsServer([&metrics] { return metrics.Text(); });
    StationOptions options = arguments;
    options.images = &images.source;
    CStation station(std::move(options), log, [&wakeUp] { wakeUp.Notify(); });
    StationHistory history;
    if (arguments.logFile) {
        history = ReadHistory(*arguments.logFile, output);
        station.CarryOn(history);
    }
    if (const std::string error = station.Watch(arguments.watchPatterns); !error.empty()) {
        err << "velnor: error: " << PrintableText(error) << "\n";
        return kExitUsage;
    }

    signals.BlockForThreads();
    if (arguments.metrics) {
        // Its thread, like the ports', is started with the stop signals blocked.
        if (const std::string error = metricsServer.Start(*arguments.metrics); !error.empty()) {
            err << "velnor: error: " << PrintableText(error) << "\n";
            signals.UnblockHere();
            return kExitUsage;
        }
        output.Message(MetricsMessage(MetricsUrlHost(*arguments.metrics), metricsServer.Port()));
    }
    station.Start(*resolved, printer);
    CServiceNotices service;
    service.Ready();
    auto lastRedraw = std::chrono::steady_clock::now() - kRedrawPeriod;
    bool stopping = false;
    for (;;) {
        signals.UnblockHere();
        wakeUp.WaitFor(kRedrawPeriod);
        signals.BlockForThreads();
        service.Alive(std::chrono::steady_clock::now());
        if (signals.Stopped() && !stopping) {
            stopping = true;
            service.Stopping();
            station.Stop();
        }
        const std::vector<StationPortStatus> live = station.Poll(printer);
        if (station.Ended()) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRedraw >= kRedrawPeriod) {
            lastRedraw = now;
            output.Redraw(live);
        }
    }
    // Ended by itself (no port left to run) the station is stopping too.
    service.Stopping();
    // A station stopped by a signal cuts the runs at the next one; one that ended by itself, at
    // the first.
    WaitForHookRuns(station, printer, output, signals, stopping ? 1 : 0, wakeUp);
    station.Join(printer);
    const std::vector<StationPortStatus> totals = station.Totals();
    // Stopped, the status says whether anything failed; a station that ended without being asked
    // (every port ended by itself: it could not be opened, or its records could not be written)
    // says so with a status of its own, so that a service manager sees the fault.
    int exitStatus = StationSucceeded(totals) ? kExitUpdated : kExitPortFailed;
    if (!stopping) {
        exitStatus = kExitStationEnded;
    }
    output.Summary(
        totals, exitStatus,
        history.records > 0 ? station.SinceLogBegan() : std::vector<StationPortStatus>{});
    signals.UnblockHere();
    return exitStatus;
}

/*
 * Drives whole updates by different routes against one simulated receiver and prints how they
 * compare. The paced report times floor, session and window on this side and divides their
 * medians; the turnaround report takes its times from the simulator's summary and pairs them by
 * transfer number. In both, the routes run one after another on the same device, so the window
 * must drop its link before another sender opens the line. The simulator is stopped only after the
 * last turn, as its summary comes from that stop.
 */
#include "WindowFigures.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "EventLoopWaits.h"
#include "FloorSender.h"
#include "Median.h"
#include "ProcessUsage.h"
#include "SimTransfersCheck.h"
#include "app/MainFrame.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "settings/PortSettings.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::minutes kPacedDeadline{2};

// Catches the window's boxes as they are shown, notes when, and closes them as the operator's
// OK would.
class CBoxWatch final : public QObject {
public:
    // A filter on the application object sees the events of all objects in the user-interface
    // thread, so the box is caught without knowing who creates it.
    CBoxWatch() { qApp->installEventFilter(this); }
    ~CBoxWatch() override { qApp->removeEventFilter(this); }

    // Set by the first box alone; later ones are neither noted nor closed, so one watch serves one
    // update.
    std::optional<Clock::time_point> shown;
    QString text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                shown = Clock::now();
                text = box->text();
                // Put off to the next turn of the event loop, because the box is still inside its
                // show event here. With the box as context, the call is dropped if the box is
                // destroyed first.
                QTimer::singleShot(0, box, &QMessageBox::accept);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// One paced update through the window, from its first block line to its box; -1 when it did not
// complete. The frame connects to the paced port for the run and lets it go after it.
double WindowUpdate(CMainFrame& frame) {
    frame.SetPortNumber(kPacedPort);
    frame.OnLink();
    if (!Settle(frame) || !frame.IsConnected()) {
        std::fprintf(stderr, "program_figures: the window did not connect to COM%d\n", kPacedPort);
        return -1;
    }
    std::optional<Clock::time_point> firstBlock;
    QAbstractItemModel* lines = frame.View()->MessageList()->model();
    const QMetaObject::Connection watch = QObject::connect(
        lines, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            // One insertion can bring several rows; the scan stops at the first block line, and
            // once firstBlock is set later insertions cost a single test.
            for (int row = first; row <= last && !firstBlock; ++row) {
                if (lines->index(row, 0).data().toString().startsWith(QStringLiteral("Address:"))) {
                    firstBlock = Clock::now();
                }
            }
        });
    // Must exist before the command runs, so that a box shown while Run() has not yet returned is
    // caught too.
    CBoxWatch boxes;
    frame.Commands().Run(kCmdFirmwareUpdate);
    const bool done = RunUntil([&] { return boxes.shown.has_value(); }, kPacedDeadline);
    // The lambda refers to firstBlock and lines, both locals, so it must not stay connected to the
    // view's model past this function. Link and connection are released before the result is
    // judged, so a failed run gives the port back as well.
    QObject::disconnect(watch);
    frame.OnBreakConnection();
    Settle(frame);
    // The wait ends on whatever box comes first, a failure's included; only the text tells a
    // completed update from another outcome.
    if (!done || !firstBlock ||
        !boxes.text.startsWith(QStringLiteral("Firmware update complete"))) {
        std::fprintf(stderr,
                     "program_figures: the paced update through the window did not complete\n");
        return -1;
    }
    return std::chrono::duration<double>(*boxes.shown - *firstBlock).count();
}

// The same update through the session alone, with the headless front end.
double SessionUpdate() {
    SessionOptions options;
    // The same Ports group the window read.
    ApplyPortSettings(ReadPortSettings(), options.portMap, std::cerr);
    options.portNumber = kPacedPort;
    options.probePorts = false;
    CHeadlessFrontEnd ui(options);
    if (!ui.WaitForConnection(kConnectTimeout) || !ui.Connected()) {
        return -1;
    }
    ui.Session().Update();
    if (!ui.RunUntil([&] { return ui.BlocksSent() >= 1; }, kPacedDeadline)) {
        return -1;
    }
    // Connecting and probing are over by now: the clock starts when the first block is counted as
    // sent, the counterpart of the window's first "Address:" line.
    const Clock::time_point start = Clock::now();
    if (!ui.RunUntil([&] { return !ui.MessageBoxes().empty(); }, kPacedDeadline)) {
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Floor, session alone and window take turns; prints the medians and the ratios.
bool ReportPacedUpdates(CMainFrame& frame, CSimProcess& pacedSim, int runs) {
    // A link the window still holds is let go first, so the floor and the session run without it;
    // WindowUpdate() connects anew in its own turn.
    frame.OnBreakConnection();
    Settle(frame);
    std::vector<double> floors;
    std::vector<double> sessions;
    std::vector<double> windows;
    // The CPU this process spent on each, probing and connecting included: the window's run
    // adds the user-interface thread's share to the session's.
    std::vector<double> floorCpu;
    std::vector<double> sessionCpu;
    std::vector<double> windowCpu;
    for (int i = 0; i < runs; ++i) {
        double cpu = ProcessCpuSeconds();
        const FloorRun floor = RunFloorSender(pacedSim.DevicePath(), kPacedDeadline);
        floorCpu.push_back(ProcessCpuSeconds() - cpu);
        // The reading is the process's running total, so it is taken afresh before each route and
        // only the difference is kept.
        cpu = ProcessCpuSeconds();
        const double session = SessionUpdate();
        sessionCpu.push_back(ProcessCpuSeconds() - cpu);
        cpu = ProcessCpuSeconds();
        const double window = WindowUpdate(frame);
        windowCpu.push_back(ProcessCpuSeconds() - cpu);
        // The floor reports failure through its flag, the other two through -1. One failed run
        // ends the whole report, so no median is taken over a mix of good and failed turns.
        if (!floor.completed || session < 0 || window < 0) {
            std::fprintf(stderr, "program_figures: a paced run failed (floor: %s)\n",
                         floor.completed ? "completed" : floor.error.c_str());
            return false;
        }
        floors.push_back(floor.seconds);
        sessions.push_back(session);
        windows.push_back(window);
        std::printf("  turn %d: floor %.3f s, session %.3f s, window %.3f s\n", i + 1,
                    floor.seconds, session, window);
    }
    const double floor = Median(floors);
    const double session = Median(sessions);
    const double window = Median(windows);
    std::printf(
        "paced board 1903 at 115200 baud, median of %d: floor %.3f s, session %.3f s, "
        "window %.3f s\n",
        runs, floor, session, window);
    // Ratios of the medians, not medians of per-turn ratios: with medians of 10.0, 10.1 and 10.2 s
    // they are 1.0100, 1.0099 and 1.0200, the last being the product of the first two.
    std::printf("  session / floor %.4f, window / session %.4f, window / floor %.4f\n",
                session / floor, window / session, window / floor);
    std::printf(
        "  CPU of this process per run, median: floor %.0f ms, session %.0f ms, window %.0f "
        "ms\n",
        Median(floorCpu) * 1000, Median(sessionCpu) * 1000, Median(windowCpu) * 1000);
    std::printf("  simulator: %s\n",
                CheckSimTransfers(CSimProcess::ParseSummary(pacedSim.Stop())).c_str());
    return true;
}

double WindowDualUpdate(CMainFrame& frame) {
    bool completed = false;
    QTimer dismiss;
    // Polls for the box instead of filtering events. The timer also fires inside a modal box's own
    // event loop, so the box is closed even while Run() is waiting on it; closing can lag by about
    // one poll interval, which the returned seconds include.
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            completed = true;
            box->accept();
        }
    });
    dismiss.start(kModalPollInterval);
    const Clock::time_point begin = Clock::now();
    frame.Commands().Run(kCmdFirmwareUpdate);
    if (!RunUntil([&] { return completed; }, kUpdateDeadline)) {
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The dual-mode updates of window and floor in turns against the same receiver, per block as
// the receiver sees it: from writing an acknowledgement to the next block's first byte. The
// simulator numbers its transfers in order: after those it saw before, window, floor, window,
// floor...
bool ReportTurnaround(CMainFrame& frame, CSimProcess& sim, int runs, int transfersBefore) {
    std::vector<double> windowCpu;
    std::vector<double> floorCpu;
    for (int turn = 1; turn <= runs; ++turn) {
        frame.SetPortNumber(1);
        frame.OnLink();
        if (!Settle(frame) || !frame.IsConnected()) {
            std::fprintf(stderr, "program_figures: the window did not connect to COM1\n");
            return false;
        }
        // Read after the window has connected, so connecting is not in this figure, unlike in
        // ReportPacedUpdates(); the floor's figure below does include opening the device.
        double cpu = ProcessCpuSeconds();
        if (WindowDualUpdate(frame) < 0) {
            std::fprintf(stderr, "program_figures: the window's dual-mode update failed\n");
            return false;
        }
        windowCpu.push_back(ProcessCpuSeconds() - cpu);
        // The floor opens the same device next, and two readers on one terminal would take
        // acknowledgement bytes from each other.
        frame.OnBreakConnection();
        Settle(frame);
        cpu = ProcessCpuSeconds();
        const FloorRun floor = RunFloorSender(sim.DevicePath(), kUpdateDeadline);
        floorCpu.push_back(ProcessCpuSeconds() - cpu);
        if (!floor.completed) {
            std::fprintf(stderr, "program_figures: the floor's dual-mode update failed: %s\n",
                         floor.error.c_str());
            return false;
        }
    }
    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    // Per transfer, the simulator's figures of the time from its acknowledgement to the next
    // block's first byte: the mean per block (what the target is set on), the median and the
    // 99th percentile.
    const auto figure = [&summary](int transfer, const char* which) {
        const auto found =
            summary.find("transfer." + std::to_string(transfer) + ".block_turnaround" + which);
        // A figure absent from the summary counts as 0, which the ratio below then has to allow
        // for.
        return found == summary.end() ? 0.0 : std::strtod(found->second.c_str(), nullptr);
    };
    struct Side {
        std::vector<double> mean, median, p99;
        // `of` maps a key ending to a figure: for transfer 3, "_mean_us" reads
        // transfer.3.block_turnaround_mean_us, and "_us" alone reads the median.
        void Add(const std::function<double(const char*)>& of) {
            mean.push_back(of("_mean_us"));
            median.push_back(of("_us"));
            p99.push_back(of("_p99_us"));
        }
    };
    Side window;
    Side floor;
    std::vector<double> ratios;
    for (int turn = 1; turn <= runs; ++turn) {
        // With 2 transfers before, turn 1 is 3 for the window and 4 for the floor, turn 2 is 5 and
        // 6. This holds as long as each update makes exactly one transfer; a failed update has
        // already returned above, so it cannot shift the pairs.
        const int windowTransfer = transfersBefore + 2 * turn - 1;
        window.Add([&](const char* which) { return figure(windowTransfer, which); });
        floor.Add([&](const char* which) { return figure(windowTransfer + 1, which); });
        // A floor mean of 0, also what a missing figure gives, yields a ratio of 0 rather than a
        // division by zero.
        ratios.push_back(floor.mean.back() > 0 ? window.mean.back() / floor.mean.back() : 0.0);
        std::printf(
            "  turn %d: per block mean / median / p99: window %.1f / %.1f / %.1f us, floor %.1f / "
            "%.1f / %.1f us, window / floor (means) %.3f\n",
            turn, window.mean.back(), window.median.back(), window.p99.back(), floor.mean.back(),
            floor.median.back(), floor.p99.back(), ratios.back());
    }
    // Each ratio pairs a window run with the floor run right after it, so slow drift of the
    // machine largely cancels. Mean and median differ when one turn is off: 1.0, 1.1 and 1.8 give
    // 1.3 and 1.1. There must be at least one turn, since the smallest and largest ratios are
    // dereferenced.
    std::printf(
        "dual mode, acknowledgement to next block as the receiver sees it, over %d turns: window / "
        "floor of the per-block means: mean %.3f, median %.3f (turns %.3f-%.3f); per block, "
        "median of the turns: window mean %.1f us, median %.1f us, p99 %.1f us; floor mean %.1f "
        "us, median %.1f us, p99 %.1f us\n",
        runs, Mean(ratios), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), Median(window.mean),
        Median(window.median), Median(window.p99), Median(floor.mean), Median(floor.median),
        Median(floor.p99));
    std::printf(
        "  CPU of this process per dual-mode update, median: window %.0f ms, floor %.0f ms\n",
        Median(windowCpu) * 1000, Median(floorCpu) * 1000);
    // The check starts at the simulator's transfer 1, so the transfers made before these turns are
    // compared as well and must be of the same update to count as alike.
    std::printf("  simulator: %s\n", CheckSimTransfers(summary).c_str());
    return true;
}

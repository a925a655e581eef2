// Figures of the whole program (the Qt shell over the engine), offscreen, against the simulated
// receiver on a pseudo-terminal mapped as COM1:
//   - start-up: from process start to the main window shown, over several fresh processes;
//   - idle: the CPU the program uses while connected and idle for 10 s;
//   - memory: the peak resident memory of the program during a dual-mode update;
//   - through the window: a board-1903 update on a line paced at 115200 baud, timed from the
//     window's first block line ("Address: 0") to its completion box, beside the same update
//     through the session alone (no window) and through the floor, the bare stop-and-wait sender
//     of FloorSender.h, all three taking turns against the same simulated receiver (COM2).
//
//   program_figures [--paced-runs N]   all of it; N turns of the paced figures (default 5,
//                                      about 25 s a turn)
//   program_figures --startup          (internal) start, show the window, print "shown", quit

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "FloorSender.h"
#include "Median.h"
#include "SimTransfersCheck.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/MessageList.h"
#include "app/ResourceIds.h"
#include "app/UpdateView.h"
#include "settings/PortSettings.h"
#include "sim/SimProcess.h"
#include "update/headless/HeadlessFrontEnd.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kStartupRuns = 5;
constexpr std::chrono::seconds kIdleWindow{10};
constexpr std::chrono::minutes kUpdateDeadline{5};
constexpr std::chrono::milliseconds kModalPollInterval{20};
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::minutes kPacedDeadline{2};
constexpr int kPacedRuns = 5;
constexpr int kPacedPort = 2;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "VmHWM:  12345 kB" from /proc/self/status: the peak resident set so far.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

void WriteSettings(const std::string& devicePath, int language,
                   const std::string& pacedDevicePath = {}) {
    QSettings company(QStringLiteral("Dovrel"));
    company.setValue(QStringLiteral("Ports/COM1"), QString::fromStdString(devicePath));
    if (!pacedDevicePath.empty()) {
        company.setValue(QStringLiteral("Ports/COM%1").arg(kPacedPort),
                         QString::fromStdString(pacedDevicePath));
    }
    QSettings profile(QStringLiteral("Dovrel"), QStringLiteral("Velnor Update"));
    profile.setValue(QStringLiteral("Dovrel/UI"), language);
}

// The child: the program's own start-up, then "shown" once the window is on the screen.
int StartupChild(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    return app.ExitInstance(QApplication::exec());
}

// Spawns this program with --startup and times it until it prints "shown".
double TimeOneStartup(const char* self) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char startup[] = "--startup";
    char* arguments[] = {const_cast<char*>(self), startup, nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double seconds = -1;
    if (spawned == 0) {
        char buffer[16] = {};
        if (read(out[0], buffer, sizeof buffer - 1) > 0 &&
            std::string(buffer).rfind("shown", 0) == 0) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return seconds;
}

void ReportStartup(const char* self, const char* what) {
    std::vector<double> times;
    for (int i = 0; i < kStartupRuns; ++i) {
        times.push_back(TimeOneStartup(self));
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to shown window, %-22s min %6.0f ms, median %6.0f ms\n", what,
                times.front() * 1000, times[times.size() / 2] * 1000);
}

// Runs the event loop, sleeping while there is nothing to do, until `done` holds (looked at
// every few milliseconds) or the deadline passes.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(kModalPollInterval);
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Waits until the session has acted on every command posted so far and the window has
// applied its answer.
bool Settle(CMainFrame& frame) {
    const std::uint64_t token = frame.RequestSync();
    return RunUntil([&] { return frame.SyncedTo() >= token; }, kConnectTimeout);
}

// Catches the window's boxes as they are shown, notes when, and closes them as the operator's
// OK would.
class CBoxWatch final : public QObject {
public:
    CBoxWatch() { qApp->installEventFilter(this); }
    ~CBoxWatch() override { qApp->removeEventFilter(this); }

    std::optional<Clock::time_point> shown;
    QString text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !shown) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                shown = Clock::now();
                text = box->text();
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
            for (int row = first; row <= last && !firstBlock; ++row) {
                if (lines->index(row, 0).data().toString().startsWith(QStringLiteral("Address:"))) {
                    firstBlock = Clock::now();
                }
            }
        });
    CBoxWatch boxes;
    frame.Commands().Run(kCmdFirmwareUpdate);
    const bool done = RunUntil([&] { return boxes.shown.has_value(); }, kPacedDeadline);
    QObject::disconnect(watch);
    frame.OnBreakConnection();
    Settle(frame);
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
    const Clock::time_point start = Clock::now();
    if (!ui.RunUntil([&] { return !ui.MessageBoxes().empty(); }, kPacedDeadline)) {
        return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Floor, session alone and window take turns; prints the medians and the ratios.
bool ReportPacedUpdates(CMainFrame& frame, CSimProcess& pacedSim, int runs) {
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
        cpu = ProcessCpuSeconds();
        const double session = SessionUpdate();
        sessionCpu.push_back(ProcessCpuSeconds() - cpu);
        cpu = ProcessCpuSeconds();
        const double window = WindowUpdate(frame);
        windowCpu.push_back(ProcessCpuSeconds() - cpu);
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

// The dual-mode update the window just made, beside the floor's against the same receiver, per
// block as the receiver sees it: from writing an acknowledgement to the next block's first byte.
bool ReportTurnaround(CMainFrame& frame, CSimProcess& sim) {
    frame.OnBreakConnection();
    Settle(frame);
    const FloorRun floor = RunFloorSender(sim.DevicePath(), kUpdateDeadline);
    if (!floor.completed) {
        std::fprintf(stderr, "program_figures: the floor's dual-mode update failed: %s\n",
                     floor.error.c_str());
        return false;
    }
    const auto summary = CSimProcess::ParseSummary(sim.Stop());
    const auto figure = [&summary](int transfer) {
        const auto found =
            summary.find("transfer." + std::to_string(transfer) + ".block_turnaround_us");
        return found == summary.end() ? 0.0 : std::strtod(found->second.c_str(), nullptr);
    };
    const double window = figure(1);
    const double floorFigure = figure(2);
    std::printf(
        "dual mode, acknowledgement to next block as the receiver sees it (median): window "
        "%.1f us, floor %.1f us, window / floor %.3f\n",
        window, floorFigure, floorFigure > 0 ? window / floorFigure : 0.0);
    std::printf("  simulator: %s\n", CheckSimTransfers(summary).c_str());
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Line by line, so that a long run shows its figures as they come, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::string(argv[1]) == "--startup") {
        return StartupChild(argc, argv);
    }
    int pacedRuns = kPacedRuns;
    if (argc == 3 && std::string(argv[1]) == "--paced-runs" && std::atoi(argv[2]) > 0) {
        pacedRuns = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: program_figures [--paced-runs N]\n");
        return 2;
    }
    QTemporaryDir settingsFolder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    CSimProcess sim({"--board", "1300", "--ignore-probes", "2"});
    WriteSettings(sim.DevicePath(), CFenroApp::kLanguageEnglish);
    ReportStartup(argv[0], "English:");
    WriteSettings(sim.DevicePath(), CFenroApp::kLanguageChinese);
    ReportStartup(argv[0], "Chinese (library):");
    // The paced receiver is mapped only now, so the start-up figures probe the one port as
    // before.
    CSimProcess pacedSim({"--board", "1903", "--pace", "115200"});
    WriteSettings(sim.DevicePath(), CFenroApp::kLanguageEnglish, pacedSim.DevicePath());

    CFenroApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    CMainFrame* frame = app.MainFrame();
    // The session connects on its own thread: wait for its answer.
    const std::uint64_t token = frame->RequestSync();
    {
        QEventLoop settle;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &settle, [&] {
            if (frame->SyncedTo() >= token) {
                settle.quit();
            }
        });
        check.start(5);
        QTimer::singleShot(std::chrono::seconds(10), &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (!frame->IsConnected()) {
        std::fprintf(stderr, "program_figures: the program did not connect to %s\n",
                     sim.DevicePath().c_str());
        return 1;
    }

    // Nothing of the benchmark's own runs meanwhile: one timer ends the wait.
    const double idleStart = ProcessCpuSeconds();
    {
        QEventLoop idle;
        QTimer::singleShot(kIdleWindow, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const double idleCpu = ProcessCpuSeconds() - idleStart;
    std::printf("connected and idle for %lld s: %.3f %% of one core\n",
                static_cast<long long>(kIdleWindow.count()),
                100.0 * idleCpu / static_cast<double>(kIdleWindow.count()));

    const long residentBefore = PeakResidentKiB();
    bool completed = false;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            completed = true;
            box->accept();
        }
    });
    dismiss.start(kModalPollInterval);
    const Clock::time_point updateBegin = Clock::now();
    frame->Commands().Run(kCmdFirmwareUpdate);
    if (!RunUntil([&] { return completed; }, kUpdateDeadline)) {
        std::fprintf(stderr, "program_figures: the dual-mode update did not complete\n");
        return 1;
    }
    std::printf("dual-mode update through the window: %.2f s (probing included)\n",
                std::chrono::duration<double>(Clock::now() - updateBegin).count());
    std::printf("peak resident memory: %ld KiB before the update, %ld KiB after it\n",
                residentBefore, PeakResidentKiB());
    dismiss.stop();
    if (!ReportTurnaround(*frame, sim)) {
        return 1;
    }
    if (!ReportPacedUpdates(*frame, pacedSim, pacedRuns)) {
        return 1;
    }
    frame->close();
    return app.ExitInstance(0);
}

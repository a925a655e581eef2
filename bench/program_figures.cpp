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
//   program_figures [--paced-runs N] [--turnaround-runs M] [--turnaround-only]
//       all of it; N turns of the paced figures (default 5, about 25 s a turn), M turns of the
//       per-block figure (window and floor each a dual-mode update, default 3, about 4 s a
//       turn); --turnaround-only: the per-block figure alone, nothing before or after it
//   program_figures --startup          (internal) start, show the window, print "shown", quit

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EventLoopWaits.h"
#include "ProcessUsage.h"
#include "ProgramStartup.h"
#include "WindowFigures.h"
#include "app/FenroApp.h"
#include "app/MainFrame.h"
#include "app/ResourceIds.h"
#include "sim/SimProcess.h"

namespace {

constexpr std::chrono::seconds kIdleWindow{10};
constexpr int kPacedRuns = 5;
constexpr int kTurnaroundRuns = 3;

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

}  // namespace

int main(int argc, char* argv[]) {
    // Line by line, so that a long run shows its figures as they come, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::string(argv[1]) == "--startup") {
        return StartupChild(argc, argv);
    }
    int pacedRuns = kPacedRuns;
    int turnaroundRuns = kTurnaroundRuns;
    bool turnaroundOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const int count = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (option == "--paced-runs" && count > 0) {
            pacedRuns = count;
            ++i;
        } else if (option == "--turnaround-runs" && count > 0) {
            turnaroundRuns = count;
            ++i;
        } else if (option == "--turnaround-only") {
            turnaroundOnly = true;
        } else {
            std::fprintf(stderr,
                         "usage: program_figures [--paced-runs N] [--turnaround-runs M] "
                         "[--turnaround-only]\n");
            return 2;
        }
    }
    QTemporaryDir settingsFolder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    CSimProcess sim({"--board", "1300", "--ignore-probes", "2"});
    if (!turnaroundOnly) {
        WriteSettings(sim.DevicePath(), CFenroApp::kLanguageEnglish);
        ReportStartup(argv[0], "English:");
        WriteSettings(sim.DevicePath(), CFenroApp::kLanguageChinese);
        ReportStartup(argv[0], "Chinese (library):");
    }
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
    if (!Settle(*frame) || !frame->IsConnected()) {
        std::fprintf(stderr, "program_figures: the program did not connect to %s\n",
                     sim.DevicePath().c_str());
        return 1;
    }

    if (!turnaroundOnly) {
        // Nothing of the benchmark's own runs meanwhile: one timer ends the wait.
        const double idleStart = ProcessCpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(kIdleWindow, &idle, &QEventLoop::quit);
        idle.exec();
        const double idleCpu = ProcessCpuSeconds() - idleStart;
        std::printf("connected and idle for %lld s: %.3f %% of one core\n",
                    static_cast<long long>(kIdleWindow.count()),
                    100.0 * idleCpu / static_cast<double>(kIdleWindow.count()));
    }

    const long residentBefore = PeakResidentKiB();
    const double updateSeconds = WindowDualUpdate(*frame);
    if (updateSeconds < 0) {
        std::fprintf(stderr, "program_figures: the dual-mode update did not complete\n");
        return 1;
    }
    std::printf("dual-mode update through the window: %.2f s (probing included)\n", updateSeconds);
    std::printf("peak resident memory: %ld KiB before the update, %ld KiB after it\n",
                residentBefore, PeakResidentKiB());
    if (!ReportTurnaround(*frame, sim, turnaroundRuns, 1)) {
        return 1;
    }
    if (!turnaroundOnly && !ReportPacedUpdates(*frame, pacedSim, pacedRuns)) {
        return 1;
    }
    frame->close();
    return app.ExitInstance(0);
}

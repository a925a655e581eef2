// The station window's figures, in this process (offscreen), against simulated receivers:
//  - paced: one receiver on one port alone, then sixteen ports each with one receiver at once,
//    every line paced at 115200 baud; each update's seconds as its record gives them, the
//    sixteen's mean and slowest against the one alone, and this process's processor time per
//    second of wall time (a share of one core: the window and the ports' sessions) meanwhile.
//  - idle: the window with sixteen ports probing where no receiver ever answers; its share of a
//    core over a measured stretch.
// Figures, not tests: nothing is asserted. The simulators are processes of their own and their
// time is not counted; each keeps a core busy while it paces a transfer, so on a machine with
// fewer cores than ports the sixteen's figures show the machine as much as the window.
//
// Usage: station_window_figures [paced|idle]   (default both)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ProcessUsage.h"
#include "sim/SimProcess.h"
#include "stationapp/StationWindow.h"

namespace {

using namespace std::chrono_literals;

constexpr int kPorts = 16;
constexpr char kPace[] = "115200";
constexpr auto kDeadline = 600s;
constexpr auto kIdleWarmUp = 2s;
constexpr auto kIdleMeasured = 20s;

std::vector<double> RecordSeconds(const QString& log) {
    std::vector<double> seconds;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        return seconds;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record["result"].toString() == "completed") {
            seconds.push_back(record["seconds"].toDouble());
        }
    }
    return seconds;
}

// Runs the event loop until `done` (looked at every 250 ms, so that the looking costs next to
// nothing beside the window) or the deadline; false when the deadline came first.
template <typename Done>
bool RunUntil(Done done, std::chrono::milliseconds deadline) {
    QEventLoop loop;
    QTimer check;
    bool met = done();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    QTimer::singleShot(deadline, &loop, [&] { loop.quit(); });
    if (!met) {
        check.start(250);
        loop.exec();
    }
    return met;
}

// A bench of `count` simulators with `arguments`, COM1 ... in the Ports group, and a window
// started on them with a log in `folder`.
struct WindowRun {
    std::vector<std::unique_ptr<CSimProcess>> sims;
    std::unique_ptr<CStationWindow> window;
    QString log;
};

std::unique_ptr<WindowRun> StartWindow(int count, const std::vector<std::string>& arguments,
                                       const QTemporaryDir& folder, const QString& logName) {
    auto run = std::make_unique<WindowRun>();
    run->log = folder.filePath(logName);
    std::vector<std::string> line{"--log", run->log.toStdString()};
    QSettings company(QStringLiteral("Dovrel"));
    company.remove(QStringLiteral("Ports"));
    for (int port = 1; port <= count; ++port) {
        run->sims.push_back(std::make_unique<CSimProcess>(arguments));
        company.setValue(QStringLiteral("Ports/COM%1").arg(port),
                         QString::fromStdString(run->sims.back()->DevicePath()));
        line.push_back("COM" + std::to_string(port));
    }
    company.sync();
    run->window =
        std::make_unique<CStationWindow>(ParseStationWindowArguments(line), StationSettings{});
    run->window->show();
    run->window->StartAll();
    return run;
}

void Paced(const QTemporaryDir& folder) {
    const std::vector<std::string> receiver{"--board", "1903", "--pace", kPace};
    double alone = 0;
    {
        auto run = StartWindow(1, receiver, folder, "alone.jsonl");
        if (!RunUntil([&] { return RecordSeconds(run->log).size() >= 1; }, kDeadline)) {
            std::printf("paced: the port alone did not complete\n");
            return;
        }
        alone = RecordSeconds(run->log).front();
        run->window->close();
    }
    auto run = StartWindow(kPorts, receiver, folder, "sixteen.jsonl");
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const bool done =
        RunUntil([&] { return RecordSeconds(run->log).size() >= static_cast<std::size_t>(kPorts); },
                 kDeadline);
    const double share = (ProcessCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    const std::vector<double> seconds = RecordSeconds(run->log);
    run->window->close();
    if (!done || seconds.empty()) {
        std::printf("paced: %zu of %d ports completed\n", seconds.size(), kPorts);
        return;
    }
    double sum = 0;
    for (const double value : seconds) {
        sum += value;
    }
    const double mean = sum / static_cast<double>(seconds.size());
    const double slowest = *std::max_element(seconds.begin(), seconds.end());
    std::printf("paced at %s baud: one port alone %.2f s\n", kPace, alone);
    std::printf("  %d ports at once: mean %.2f s (%.3f x alone), slowest %.2f s (%.3f x alone)\n",
                kPorts, mean, mean / alone, slowest, slowest / alone);
    std::printf("  the window's process meanwhile: %.1f %% of one core\n", share * 100);
}

void Idle(const QTemporaryDir& folder) {
    auto run = StartWindow(kPorts, {"--board", "1903", "--ignore-probes", "1000000000"}, folder,
                           "idle.jsonl");
    RunUntil([] { return false; }, kIdleWarmUp);
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    RunUntil([] { return false; }, kIdleMeasured);
    const double share = (ProcessCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    std::printf("idle: %d ports probing, no receiver: %.2f %% of one core\n", kPorts, share * 100);
    run->window->close();
}

}  // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const std::string which = argc > 1 ? argv[1] : "";
    try {
        if (which.empty() || which == "paced") {
            Paced(folder);
        }
        if (which.empty() || which == "idle") {
            Idle(folder);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "station_window_figures: %s\n", error.what());
        return 1;
    }
    return 0;
}

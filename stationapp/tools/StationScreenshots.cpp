// velnor-station-screenshots: runs the station window offscreen against a bench of simulated
// receivers (eight ports: updates in progress, passes, a failure, a port waiting) and saves a
// picture of it, for the documentation and for a look at the layout.
//
//   velnor-station-screenshots <output folder> [--chinese]
//
// It uses a temporary settings folder of its own, mapping COM1 ... COM8 to the simulators'
// pseudo-terminals; it never touches the operator's settings or a real serial port.

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/ScreenshotRun.h"
#include "sim/SimProcess.h"
#include "stationapp/StationLanguage.h"
#include "stationapp/StationWindow.h"

namespace {

// Long enough for the fast benches' first receivers to end and the paced ones to be under way.
constexpr int kRunMilliseconds = 4000;

// What each port's simulated receivers do.
const std::vector<std::vector<std::string>> kBenches{
    {"--receivers", "3", "--gap-ms", "2500", "--boards", "1903,TM3A,1903"},
    {"--board", "TM3A", "--pace", "115200"},
    {"--receivers", "2", "--gap-ms", "2500", "--boards", "19S6,1903"},
    {"--board", "1903", "--pace", "57600"},
    {"--receivers", "2", "--gap-ms", "9000", "--boards", "TM3A,1903"},
    {"--board", "1903", "--ignore-probes", "1000000"},
    {"--board", "19S5", "--pace", "230400"},
    {"--receivers", "3", "--gap-ms", "2500", "--boards", "TM3A,TM3A,1903"},
};

}  // namespace

int main(int argc, char* argv[]) {
    QTemporaryDir settings;
    const std::optional<ScreenshotRun> run =
        PrepareScreenshotRun(argc, argv, "velnor-station-screenshots", settings);
    if (!run) {
        return 2;
    }
    QApplication application(argc, argv);
    const QString folder = run->folder;
    const bool chinese = run->chinese;

    std::vector<std::unique_ptr<CSimProcess>> sims;
    std::vector<std::string> line{"--log", settings.filePath("station.jsonl").toStdString(),
                                  "--reply-timeout", "0.5"};
    try {
        QSettings company(QStringLiteral("Dovrel"));
        for (const std::vector<std::string>& bench : kBenches) {
            sims.push_back(std::make_unique<CSimProcess>(bench));
            const std::string name = "COM" + std::to_string(sims.size());
            company.setValue(QString::fromStdString("Ports/" + name),
                             QString::fromStdString(sims.back()->DevicePath()));
            line.push_back(name);
        }
        company.setValue(QStringLiteral("Station/Operator"), QStringLiteral("Li Wei"));
        company.setValue(QStringLiteral("Station/Lot"), QStringLiteral("L2026-118"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velnor-station-screenshots: %s\n", error.what());
        return 1;
    }
    const CStationLanguage language(chinese ? "zh" : "en");
    CStationWindow window(ParseStationWindowArguments(line), ReadStationSettings());
    window.resize(1600, 1000);
    window.show();
    window.StartAll();
    int status = 0;
    QTimer::singleShot(kRunMilliseconds, &window, [&] {
        const QString path =
            QDir(folder).filePath(chinese ? "station-window-chs.png" : "station-window.png");
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "velnor-station-screenshots: cannot write %s\n", qPrintable(path));
            status = 1;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        window.close();
        QCoreApplication::quit();
    });
    QApplication::exec();
    return status;
}
